import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyAnswer } from "../plans/apply_answer";
import { appStore, noticeOf, showNotice } from "../state/app_store";

const shown = () => noticeOf(appStore.get(), "/r")?.text ?? null;
import type { RepositoryView } from "../state/repository_view";
import { FakeChannel, answerInTurn, settle } from "../testing/fake_channel";
import { UndoStore } from "../state/undo_store";
import { WorkingTreeStore } from "../working_tree/working_tree_store";
import { FetchStore } from "./fetch_store";

// Remotes are fetched every five minutes.
const AUTO_FETCH_MS = 5 * 60 * 1000;

let channel: FakeChannel;

beforeEach(() => {
  channel = new FakeChannel();
  (globalThis as { webkit?: unknown }).webkit = { messageHandlers: { quorvanta: channel } };
  appStore.set({ consoleOpen: false });
  // The user acts in the tab of the repository these tests fetch in.
  appStore.set({ notices: {}, activePath: "/r" });
});

afterEach(() => {
  vi.useRealTimers();
  delete (globalThis as { webkit?: unknown }).webkit;
});

// The parts of a repository's view an action's answer refreshes.
// `entries`: the status the working tree reads after the action.
function fakeView(entries: { path: string; conflicted: boolean }[] = []) {
  return {
    path: "/r",
    checkForChanges: vi.fn(async () => {}),
    workingTree: { refresh: vi.fn(async () => {}), get: () => ({ entries }) },
    undo: { refresh: vi.fn(async () => {}), clearNote: vi.fn() },
  };
}

const summary = { path: "/r", name: "r", head: { kind: "branch", name: "main", commit: "a" }, repositoryState: "clean", remotes: [] };

describe("fetching", () => {
  it("fetches on its own every few minutes, marked automatic, and keeps a failure quiet", async () => {
    vi.useFakeTimers();
    const view = fakeView();
    const store = new FetchStore(view as unknown as RepositoryView);
    let remotes = false;
    const stop = store.startAutomatic(() => remotes);
    vi.advanceTimersByTime(AUTO_FETCH_MS);
    await vi.advanceTimersByTimeAsync(0);
    expect(channel.calls).toHaveLength(0);
    remotes = true;
    await vi.advanceTimersByTimeAsync(AUTO_FETCH_MS);
    expect(channel.sent()).toEqual(['fetch_all_remotes {"path":"/r","automatic":true}']);
    channel.last().reject("Git failed: could not resolve host");
    await vi.advanceTimersByTimeAsync(0);
    expect(store.get()).toMatchObject({ running: null, lastAutomaticError: "Git failed: could not resolve host" });
    expect(shown()).toBeNull();
    expect(appStore.get().consoleOpen).toBe(false);
    stop();
    await vi.advanceTimersByTimeAsync(AUTO_FETCH_MS * 3);
    expect(channel.calls).toHaveLength(1);
  });

  it("shows a fetch the user asked for in the console and its failure whole", async () => {
    const view = fakeView();
    const store = new FetchStore(view as unknown as RepositoryView);
    void store.fetch(false);
    await settle();
    expect(channel.sent()).toEqual(['fetch_all_remotes {"path":"/r","automatic":false}']);
    expect(appStore.get().consoleOpen).toBe(true);
    const failure = "Git failed: fatal: 'origin' does not appear to be a git repository\nfatal: Could not read from remote repository.";
    channel.last().reject(failure);
    await settle();
    expect(shown()).toBe(failure);
  });

  it("shows a cancelled fetch as cancelled, with no failure notice, until the next fetch", async () => {
    const store = new FetchStore(fakeView() as unknown as RepositoryView);
    void store.fetch(false);
    await settle();
    channel.last().reject("Git operation cancelled.\nremote: Counting objects: 12% (1/8)");
    await settle();
    expect(store.get()).toMatchObject({ running: null, cancelled: true, lastAutomaticError: null });
    expect(shown()).toBeNull();
    const again = store.fetch(false);
    expect(store.get()).toMatchObject({ running: "manual", cancelled: false });
    await settle();
    channel.last().resolve({ contractVersion: 1, repository: summary, output: "" });
    await again;
  });

  const answered = { contractVersion: 1, repository: summary, output: "" };
  // A stage and a step of undo, each run to its end.
  const stage = async () => {
    const staging = new WorkingTreeStore("/r", { summary: vi.fn(), changed: vi.fn(), recorded: vi.fn() }).run("Staging", async () => {});
    await answerInTurn(channel, [["query_working_tree_status", "not read", true]]);
    await staging;
  };
  const undo = async () => {
    const stepping = new UndoStore("/r", vi.fn()).undo();
    await answerInTurn(channel, [
      ["execute_undo_action", "nothing to undo", true],
      ["query_undo_steps", { contractVersion: 1, undo: null, redo: null, undoBarrier: null }],
    ]);
    await stepping;
  };
  it.each([
    { name: "a planned action of the repository", after: (view: RepositoryView) => applyAnswer(view, answered, "local"), withdrawn: true },
    { name: "a stage", after: stage, withdrawn: true },
    { name: "a step of undo", after: undo, withdrawn: true },
    { name: "an action of another repository", after: (view: RepositoryView) => applyAnswer({ ...view, path: "/elsewhere" } as RepositoryView, answered, "local"), withdrawn: false },
    { name: "an automatic fetch's answer", after: (view: RepositoryView) => applyAnswer(view, answered, "neutral", null, null), withdrawn: false },
  ])("\"Fetch cancelled\" after $name: withdrawn $withdrawn", async ({ after, withdrawn }) => {
    const view = fakeView() as unknown as RepositoryView;
    const store = new FetchStore(view);
    void store.fetch(false);
    await settle();
    channel.last().reject("Git operation cancelled.");
    await settle();
    expect(store.get().cancelled).toBe(true);
    await after(view);
    expect(store.get().cancelled).toBe(!withdrawn);
  });

  it("refreshes the view from the answer without touching undo", async () => {
    const view = fakeView();
    const store = new FetchStore(view as unknown as RepositoryView);
    void store.fetch(false);
    await settle();
    channel.last().resolve({ contractVersion: 1, repository: summary, output: "" });
    await settle();
    expect(view.checkForChanges).toHaveBeenCalledWith(summary);
    expect(view.workingTree.refresh).toHaveBeenCalledWith(true);
    expect(view.undo.refresh).not.toHaveBeenCalled();
  });
});

describe("what a fetch moved", () => {
  it.each([
    ["", null],
    ["From /o\nFast-forwarded local branches: topic, other\n", "Fast-forwarded local branches: topic, other."],
    [
      "Fast-forwarded local branches: topic, main\n",
      "Fast-forwarded local branches: topic, main. main is checked out: its working tree moved with it.",
    ],
    [
      "From /o\nFast-forwarded local branches: topic\nfetched; `main` not fast-forwarded: smudge failed\n",
      "Fast-forwarded local branches: topic. fetched; `main` not fast-forwarded: smudge failed.",
    ],
    ["fetched; `main` not fast-forwarded: a reason\n", "fetched; `main` not fast-forwarded: a reason."],
  ])("%j is told as %j", async (output, told) => {
    const view = fakeView();
    const store = new FetchStore(view as unknown as RepositoryView);
    void store.fetch(true);
    await settle();
    channel.last().resolve({ contractVersion: 1, repository: summary, output });
    await settle();
    expect(noticeOf(appStore.get(), "/r")).toEqual(told === null ? null : { text: told, kind: "note", stash: null });
  });
});

describe("after an action", () => {
  it("reads the journal's next steps again after a local or a remote action", () => {
    const view = fakeView();
    applyAnswer(view as unknown as RepositoryView, summary, "local", null);
    expect(view.undo.refresh).toHaveBeenCalledTimes(1);
    applyAnswer(view as unknown as RepositoryView, { contractVersion: 1, repository: summary, output: "" }, "remote");
    expect(view.undo.refresh).toHaveBeenCalledTimes(2);
    expect(view.checkForChanges).toHaveBeenCalledTimes(2);
  });
});

describe("what the window says after an action", () => {
  it("replaces the last note or alert with the next action's own words, or none", () => {
    const view = fakeView();
    showNotice("Git failed: an earlier failure");
    applyAnswer(view as unknown as RepositoryView, summary, "local", null);
    expect(shown()).toBeNull();
    expect(view.undo.clearNote).toHaveBeenCalledTimes(1);
    applyAnswer(view as unknown as RepositoryView, summary, "local", "Pulled 3 commits (fast-forward)");
    expect(noticeOf(appStore.get(), "/r")).toEqual({ text: "Pulled 3 commits (fast-forward)", kind: "note", stash: null });
  });

  it("leaves a notice shown while a fetch ran, and any notice to an automatic fetch with nothing to say", async () => {
    const view = fakeView();
    const store = new FetchStore(view as unknown as RepositoryView);
    const quiet = { contractVersion: 1, repository: summary, output: "" };
    for (const automatic of [false, true]) {
      if (automatic) showNotice("an earlier note", null, "note");
      void store.fetch(automatic);
      await settle();
      if (!automatic) showNotice("origin/dev was hidden from the history", null, "note");
      channel.last().resolve(quiet);
      await settle();
      expect(shown()).toBe(automatic ? "an earlier note" : "origin/dev was hidden from the history");
    }
    // A fetch the user started withdraws what was shown before it.
    void store.fetch(false);
    await settle();
    channel.last().resolve(quiet);
    await settle();
    expect(shown()).toBeNull();
  });

  it("shows Git's words where an action was started only when Git stopped it without a conflict", async () => {
    const output = "Committer identity unknown\nfatal: unable to auto-detect email address\n";
    const answer = (repositoryState: string) => ({ contractVersion: 1, repository: { ...summary, repositoryState }, output });
    applyAnswer(fakeView() as unknown as RepositoryView, answer("rebase"), "local", null);
    await settle();
    expect(noticeOf(appStore.get(), "/r")).toMatchObject({
      text: "Git stopped the rebase:\nCommitter identity unknown\nfatal: unable to auto-detect email address",
      kind: "alert",
    });
    // Stopped on conflicts (the state reads "rebase" all the same): the
    // banner and the working tree tell those.
    const conflicted = fakeView([{ path: "a.txt", conflicted: true }]);
    const stop = { ...answer("rebase"), output: "CONFLICT (content): Merge conflict in a.txt\nerror: could not apply 1234567... Change a\n" };
    applyAnswer(conflicted as unknown as RepositoryView, stop, "local", null);
    await settle();
    expect(shown()).toBeNull();
    applyAnswer(fakeView() as unknown as RepositoryView, answer("conflict"), "local", null);
    await settle();
    expect(shown()).toBeNull();
    // Something said after the action is newer than its stop.
    applyAnswer(fakeView() as unknown as RepositoryView, answer("merge"), "local", null);
    showNotice("a newer note", null, "note");
    await settle();
    expect(shown()).toBe("a newer note");
  });

  it("keeps the stash a move could not restore as an alert that names it by commit", () => {
    const view = { ...fakeView(), showWorkingTree: vi.fn() };
    const keptStash = { reference: "stash@{0}", message: "On main: auto", commit: "f".repeat(40) };
    applyAnswer(view as unknown as RepositoryView, { contractVersion: 1, repository: summary, output: "", keptStash }, "local", "kept");
    expect(noticeOf(appStore.get(), "/r")).toEqual({ text: "kept", kind: "alert", stash: { path: "/r", commit: "f".repeat(40) } });
    expect(view.showWorkingTree).toHaveBeenCalled();
  });
});
