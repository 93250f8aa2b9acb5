import { beforeEach, describe, expect, it, vi } from "vitest";
import type { CommitFilePatch, PatchLine } from "../records";
import { FakeChannel, settle, useFakeChannel } from "../testing/fake_channel";
import { testEntry as entry } from "../testing/working_tree_entries";
import { applyChosenLines, applyHunk, editLine, mergeLine, splitLine } from "./line_actions";
import { WorkingTreeStore } from "./working_tree_store";

let channel: FakeChannel;
const currentChannel = useFakeChannel();
beforeEach(() => {
  channel = currentChannel();
});

const line = (kind: PatchLine["kind"], content: string, oldLine: number | null, newLine: number | null): PatchLine => ({
  kind,
  content,
  oldLine,
  newLine,
  lineEnding: "lf",
});

const LINES = [
  line("metadata", "diff --git a/f.txt b/f.txt", null, null),
  line("hunk", "@@ -1,2 +1,3 @@", null, null),
  line("context", " keep", 1, 1),
  line("addition", "+first  ", null, 2),
  line("addition", "+second", null, 3),
  line("hunk", "@@ -1 +1 @@", null, null),
  line("deletion", "-a", 9, null),
  line("addition", "+b", null, 9),
];

function shownFile(list: "unstaged" | "staged", newContent: string | null) {
  const store = new WorkingTreeStore("/r", { summary: vi.fn(), changed: vi.fn(), recorded: vi.fn() });
  const patch: CommitFilePatch = {
    commit: "working-tree",
    parent: null,
    path: "f.txt",
    oldPath: null,
    binary: false,
    truncated: false,
    byteCount: 1,
    lines: LINES,
    lineBlame: [],
    oldContent: null,
    newContent,
    contentTruncated: false,
  };
  store.set({ file: { path: "f.txt", list }, patch });
  return store;
}

const listed = entry("f.txt", { indexStatus: "M", staged: true, unstagedAdditions: null, unstagedDeletions: null });

// Answers the changing call(s) with `answers` in turn, then the status read.
async function finish(action: Promise<boolean>, answers: unknown[]) {
  for (const answer of answers) {
    await settle();
    const call = channel.last();
    if (typeof answer === "string") call.reject(answer);
    else call.resolve(answer);
  }
  await settle();
  channel.answerLast({ contractVersion: 1, repository: { path: "/r" }, entries: [listed] });
  return action;
}

describe("hunk and line actions", () => {
  it("send the fingerprint of the hunk on screen with the hunk's position", async () => {
    const store = shownFile("unstaged", null);
    const done = finish(applyHunk(store, 1, "stage"), [null]);
    await settle();
    expect(channel.calls[0].name).toBe("apply_working_tree_hunk");
    expect(channel.calls[0].args).toEqual({
      path: "/r",
      filePath: "f.txt",
      staged: false,
      hunkIndex: 1,
      action: "stage",
      expectedFingerprint: "1n9r0bi",
    });
    expect(await done).toBe(true);
  });

  it("apply the chosen lines bottom first and stop at the first refusal", async () => {
    const store = shownFile("staged", null);
    store.set({ chosenLines: new Set([3, 4]) });
    const done = finish(applyChosenLines(store, "unstage"), ["selected line no longer exists"]);
    expect(await done).toBe(false);
    const sent = channel.calls.filter((call) => call.name === "apply_working_tree_line");
    expect(sent.map((call) => call.args)).toEqual([
      {
        path: "/r",
        filePath: "f.txt",
        staged: true,
        line: { kind: "addition", content: "+second", oldLine: null, newLine: 3 },
        action: "unstage",
      },
    ]);
    expect(store.get().actionError).toBe("selected line no longer exists");
  });
});

describe("inline edits", () => {
  const sentText = (name: string) => channel.calls.find((call) => call.name === name)?.args;

  it("send the edited and split texts without trailing white space", async () => {
    const store = shownFile("unstaged", "keep\nfirst  \nsecond\n");
    await finish(editLine(store, 3, "first edited \t"), [null]);
    expect(sentText("edit_working_tree_line")).toMatchObject({
      line: { kind: "addition", newLine: 2, content: "+first  " },
      newContent: "first edited",
    });
    await finish(splitLine(store, 3, "one two  ", 4), [null]);
    expect(sentText("split_working_tree_line")).toMatchObject({ leftContent: "one", rightContent: "two" });
  });

  it("join with the neighbour read from the new side's text, in file order", async () => {
    const store = shownFile("unstaged", "keep\nfirst  \nsecond\n");
    await finish(mergeLine(store, 3, "next"), [null]);
    expect(sentText("merge_working_tree_line_with_next")).toMatchObject({ newContent: "first  second" });
    await finish(mergeLine(store, 3, "previous"), [null]);
    expect(sentText("merge_working_tree_line_with_previous")).toMatchObject({ newContent: "keep first" });
  });

  it("refuse to guess a neighbour that neither the diff nor the whole text shows", async () => {
    const store = shownFile("unstaged", null);
    expect(await mergeLine(store, 2, "previous")).toBe(false);
    expect(channel.calls).toHaveLength(0);
    expect(store.get().actionError).toContain("show more context lines");
  });
});
