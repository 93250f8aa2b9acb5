import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ConflictBlock, ConflictResolutionPayload } from "../records";
import { FakeChannel, settle, useFakeChannel } from "../testing/fake_channel";
import { ConflictStore } from "./conflict_store";
import { WorkingTreeStore } from "./working_tree_store";

let channel: FakeChannel;
const currentChannel = useFakeChannel();
beforeEach(() => {
  channel = currentChannel();
});

const block = (index: number, current: string, incoming: string): ConflictBlock => ({
  index,
  startLine: 1 + index * 5,
  endLine: 5 + index * 5,
  currentLabel: "main",
  baseLabel: null,
  incomingLabel: "topic",
  current,
  base: null,
  incoming,
});

const payload = (worktree: string, conflicts: ConflictBlock[]): ConflictResolutionPayload => ({
  contractVersion: 1,
  path: "a.txt",
  resolutionState: conflicts.length > 0 ? "inline" : "readyToStage",
  resolutionReason: null,
  currentLabel: "main",
  incomingLabel: "topic",
  base: null,
  current: "ours\n",
  incoming: "theirs\n",
  worktree,
  conflicts,
});

// Answers the pending calls named `name`, oldest first, with `answer`.
async function answer(name: string, value: unknown) {
  await settle();
  const call = channel.calls.find((pending) => pending.name === name && !("answered" in pending));
  if (!call) throw new Error(`${name} was not sent`);
  Object.assign(call, { answered: true });
  if (typeof value === "string") call.reject(value);
  else call.resolve("generation" in call.args ? { ...(value as object), generation: call.args.generation } : value);
  return call.args;
}

async function shown(view: ConflictResolutionPayload) {
  const tree = new WorkingTreeStore("/r", { summary: vi.fn(), changed: vi.fn(), recorded: vi.fn() });
  const conflicts = new ConflictStore(tree);
  const showing = conflicts.show("a.txt");
  await answer("query_conflict_resolution", view);
  await showing;
  return conflicts;
}

const status = { contractVersion: 1, repository: { path: "/r" }, entries: [] };

describe("ConflictStore", () => {
  it("takes theirs for a whole file block by block, sending back the text each answer showed", async () => {
    const first = payload("<<<<<<< HEAD\nours 1\n=======\ntheirs 1\n>>>>>>> topic\nmiddle\n<<<…", [
      block(0, "ours 1\n", "theirs 1\n"),
      block(1, "ours 2\n", "theirs 2\n"),
    ]);
    const conflicts = await shown(first);
    const choosing = conflicts.choose(null, "incoming");
    const sent1 = await answer("apply_conflict_resolution", payload("theirs 1\nmiddle\n<<<…", [block(0, "ours 2\n", "theirs 2\n")]));
    const sent2 = await answer("apply_conflict_resolution", payload("theirs 1\nmiddle\ntheirs 2\n", []));
    await answer("query_working_tree_status", status);
    await choosing;

    expect(sent1).toMatchObject({ conflictIndex: 0, choice: "incoming", expectedWorktree: first.worktree });
    expect(sent2).toMatchObject({ conflictIndex: 0, choice: "incoming", expectedWorktree: "theirs 1\nmiddle\n<<<…" });
    expect(channel.calls.filter((call) => call.name === "apply_conflict_resolution")).toHaveLength(2);
    expect(conflicts.get().payload?.worktree).toBe("theirs 1\nmiddle\ntheirs 2\n");
  });

  it("sends both sides of a block, ours first, as custom text", async () => {
    const conflicts = await shown(payload("x", [block(0, "ours\n", "theirs\n"), block(1, "a\n", "b\n")]));
    const choosing = conflicts.choose(1, "both");
    const sent = await answer("apply_conflict_resolution", payload("y", [block(0, "ours\n", "theirs\n")]));
    await answer("query_working_tree_status", status);
    await choosing;
    expect(sent).toMatchObject({ conflictIndex: 1, choice: "custom", customContent: "a\nb\n", expectedWorktree: "x" });
  });

  it("reads the file again after the outdated-view refusal and keeps the refusal shown", async () => {
    const conflicts = await shown(payload("old", [block(0, "o\n", "t\n")]));
    const refusal =
      "conflicted file changed outside the app; refresh the conflict view before applying a planned resolution";
    const choosing = conflicts.choose(0, "current");
    await answer("apply_conflict_resolution", refusal);
    await answer("query_working_tree_status", status);
    await answer("query_conflict_resolution", payload("edited elsewhere", [block(0, "o2\n", "t\n")]));
    await choosing;
    expect(conflicts.get().error).toBe(refusal);
    expect(conflicts.get().payload?.worktree).toBe("edited elsewhere");
  });
});
