import { beforeEach, describe, expect, it, vi } from "vitest";
import type { RepositoryState, RepositorySummary, WorkingTreeEntry } from "../records";
import { userActed } from "../state/user_actions";
import { FakeChannel, answerInTurn, useFakeChannel } from "../testing/fake_channel";
import { testEntry as entry } from "../testing/working_tree_entries";
import { ComposerStore, commitBlock } from "./composer_store";
import { WorkingTreeStore } from "./working_tree_store";

let channel: FakeChannel;
const currentChannel = useFakeChannel();
beforeEach(() => {
  channel = currentChannel();
});

const STAGED = entry("staged.txt", { indexStatus: "M", staged: true, unstaged: false });
const CHANGED = entry("changed.txt");
const CONFLICTED = entry("conflicted.txt", { indexStatus: "U", worktreeStatus: "U", conflicted: true });

// A composer whose working tree lists `entries`.
const composer = (entries: WorkingTreeEntry[] | null = [STAGED]) => {
  const tree = new WorkingTreeStore("/r", { summary: vi.fn(), changed: vi.fn(), recorded: vi.fn() });
  tree.set({ entries });
  return new ComposerStore(tree);
};

const answerHead = (subject: string, body: string) => {
  expect(channel.last().name).toBe("query_commit_details");
  expect(channel.last().args).toMatchObject({ path: "/r", commit: "HEAD", parent: null });
  channel.answerLast({ contractVersion: 1, commit: { subject, body } });
};

describe("amend", () => {
  it("loads the message of the commit it replaces and lets it be committed", async () => {
    const store = composer([CHANGED]);
    expect(store.canCommit()).toBe(false);
    const loading = store.setAmend(true);
    answerHead("Fix the parser", "It read one byte too far.");
    await loading;
    expect(store.get()).toMatchObject({ amend: true, title: "Fix the parser", description: "It read one byte too far." });
    expect(store.canCommit()).toBe(true);
  });

  it("keeps a message typed before or while the old one loads", async () => {
    const typed = composer();
    typed.set({ title: "My own words" });
    await typed.setAmend(true);
    expect(channel.calls).toEqual([]);
    expect(typed.get().title).toBe("My own words");

    const racing = composer();
    const loading = racing.setAmend(true);
    racing.set({ title: "Typed meanwhile" });
    answerHead("Old", "");
    await loading;
    expect(racing.get().title).toBe("Typed meanwhile");
  });

  it("takes the loaded message back when turned off unchanged, and keeps an edited one", async () => {
    const store = composer();
    const loading = store.setAmend(true);
    answerHead("Old subject", "Old body");
    await loading;
    await store.setAmend(false);
    expect(store.get()).toMatchObject({ amend: false, title: "", description: "" });

    const again = store.setAmend(true);
    answerHead("Old subject", "Old body");
    await again;
    store.set({ title: "Old subject, reworded" });
    await store.setAmend(false);
    expect(store.get().title).toBe("Old subject, reworded");
  });
});

const summary = (commit: string, repositoryState: RepositoryState = "clean") =>
  ({ head: { kind: "branch", name: "main", commit }, repositoryState }) as RepositorySummary;

describe("commitBlock: Commit acts only when Git can commit", () => {
  const typed = { title: "Chart the coast", committing: false, amend: false };
  it.each([
    { name: "something staged", entries: [STAGED, CHANGED], state: "clean", change: {}, blocked: null },
    { name: "nothing staged", entries: [CHANGED], state: "clean", change: {}, blocked: "Nothing is staged" },
    { name: "an empty working tree", entries: [], state: "clean", change: {}, blocked: "Nothing is staged" },
    { name: "an amend with nothing staged", entries: [CHANGED], state: "clean", change: { amend: true }, blocked: null },
    { name: "a merge to conclude with nothing staged", entries: [], state: "merge", change: {}, blocked: null },
    { name: "a cherry-pick with nothing staged", entries: [], state: "cherryPick", change: {}, blocked: "Nothing is staged" },
    { name: "a path still in conflict beside staged ones", entries: [STAGED, CONFLICTED], state: "merge", change: {}, blocked: "Resolve the conflicts" },
    { name: "no title", entries: [STAGED], state: "clean", change: { title: "  " }, blocked: "Write a title" },
    { name: "a commit under way", entries: [STAGED], state: "clean", change: { committing: true }, blocked: "being made" },
    { name: "a status not read yet", entries: null, state: "clean", change: {}, blocked: "being read" },
  ] as const)("$name", ({ entries, state, change, blocked }) => {
    const block = commitBlock({ ...typed, ...change }, entries, state);
    if (blocked === null) expect(block).toBeNull();
    else expect(block).toContain(blocked);
  });
});

describe("a failed commit's words", () => {
  const failed = async () => {
    const store = composer();
    store.headMoved(summary("c1"));
    store.set({ title: "Chart the coast" });
    const committing = store.commit();
    await answerInTurn(channel, [
      ["commit_working_tree", "Git failed: nothing added to commit", true],
      ["query_working_tree_status", "not read", true],
    ]);
    await committing;
    expect(store.get().error).toBe("Git failed: nothing added to commit");
    return store;
  };

  it("stay while HEAD and the state are as they were, and what was typed stays", async () => {
    const store = await failed();
    store.headMoved(summary("c1"));
    expect(store.get()).toMatchObject({ error: "Git failed: nothing added to commit", title: "Chart the coast" });
  });

  it.each([
    { name: "the next action of the repository", after: () => userActed("/r") },
    { name: "a move of HEAD", after: (store: ComposerStore) => store.headMoved(summary("c2")) },
    { name: "a change of the repository's state", after: (store: ComposerStore) => store.headMoved(summary("c1", "merge")) },
  ])("go with $name", async ({ after }) => {
    const store = await failed();
    after(store);
    expect(store.get().error).toBeNull();
    expect(store.get().title).toBe("Chart the coast");
  });
});

describe("the note of the last commit", () => {
  it("stays while HEAD is that commit and goes once HEAD moves", () => {
    const store = composer();
    store.set({ committed: { commit: "c1", output: "" } });
    store.headMoved(summary("c1"));
    expect(store.get().committed).not.toBeNull();
    store.headMoved(summary("m2"));
    expect(store.get().committed).toBeNull();
  });
});
