import { beforeEach, describe, expect, it, vi } from "vitest";
import type { WorkingTreeEntry } from "../records";
import { FakeChannel, settle, useFakeChannel } from "../testing/fake_channel";
import { testEntry as entry } from "../testing/working_tree_entries";
import { stagePaths } from "./file_actions";
import { pollStatus } from "./status_poller";
import { WorkingTreeStore } from "./working_tree_store";

// The working tree's status is read every ten seconds.
const STATUS_POLL_MS = 10_000;

let channel: FakeChannel;
const currentChannel = useFakeChannel();
beforeEach(() => {
  channel = currentChannel();
});

function setUp() {
  const hooks = { summary: vi.fn(), changed: vi.fn(), recorded: vi.fn() };
  return { hooks, store: new WorkingTreeStore("/r", hooks) };
}

const statusCalls = () => channel.calls.filter((call) => call.name === "query_working_tree_status");

const answerStatus = (index: number, entries: WorkingTreeEntry[], generation?: number) => {
  const call = statusCalls()[index];
  call.resolve({
    contractVersion: 1,
    generation: generation ?? call.args.generation,
    repository: { path: "/r" },
    entries,
  });
};

const statusAnswer = (index: number, entries: WorkingTreeEntry[]) => ({
  contractVersion: 1,
  generation: statusCalls()[index].args.generation,
  repository: { path: "/r" },
  entries,
});

const paths = (store: WorkingTreeStore) => store.get().entries?.map((found) => found.path);

describe("status polls", () => {
  it("keep the newest poll's answer when an older one arrives later", async () => {
    const { store } = setUp();
    const older = store.refresh();
    const newer = store.refresh();
    answerStatus(1, [entry("new.txt")]);
    await newer;
    answerStatus(0, [entry("old.txt")]);
    await older;
    expect(paths(store)).toEqual(["new.txt"]);
    expect(statusCalls()[1].args.generation).toBeGreaterThan(statusCalls()[0].args.generation as number);
  });

  it("drop an answer that echoes another generation than the one asked with", async () => {
    const { store, hooks } = setUp();
    const first = store.refresh();
    answerStatus(0, [entry("a.txt")]);
    await first;
    const second = store.refresh();
    answerStatus(1, [entry("stale.txt")], 1_000_000);
    await second;
    expect(paths(store)).toEqual(["a.txt"]);
    expect(hooks.summary).toHaveBeenCalledTimes(1);
  });

  it("show a current failure with the last list kept, and ignore a superseded one", async () => {
    const { store } = setUp();
    const first = store.refresh();
    answerStatus(0, [entry("a.txt")]);
    await first;
    const superseded = store.refresh();
    const current = store.refresh();
    statusCalls()[1].reject("Git failed: index.lock exists");
    await superseded;
    expect(store.get().statusError).toBeNull();
    statusCalls()[2].reject("Git failed: not a git repository");
    await current;
    expect(store.get().statusError).toBe("Git failed: not a git repository");
    expect(paths(store)).toEqual(["a.txt"]);
  });

  it("read the chosen file's diff again on every refresh, follow it to another list and back", async () => {
    const { store } = setUp();
    const first = store.refresh();
    answerStatus(0, [entry("a.txt")]);
    await first;
    store.chooseFile({ path: "a.txt", list: "unstaged" });
    const patchCalls = () => channel.calls.filter((call) => call.name === "query_working_tree_file_patch");
    expect(patchCalls()).toHaveLength(1);

    // The same entry: the file may still have changed with the same counts.
    const same = store.refresh();
    answerStatus(1, [entry("a.txt")]);
    await same;
    expect(patchCalls()).toHaveLength(2);
    expect(patchCalls()[1].args).toMatchObject({ filePath: "a.txt", staged: false });

    const staged = store.refresh();
    answerStatus(2, [entry("a.txt", { staged: true, unstaged: false, indexStatus: "M", worktreeStatus: null })]);
    await staged;
    expect(store.get().file).toMatchObject({ path: "a.txt", list: "staged" });
    expect(patchCalls()).toHaveLength(3);
    expect(patchCalls()[2].args).toMatchObject({ filePath: "a.txt", staged: true });

    // The unstaged change came back (its discard undone): that is shown again.
    const back = store.refresh();
    answerStatus(3, [entry("a.txt", { staged: true, indexStatus: "M" })]);
    await back;
    expect(store.get().file).toEqual({ path: "a.txt", list: "unstaged" });
    expect(patchCalls()[3].args).toMatchObject({ filePath: "a.txt", staged: false });

    const gone = store.refresh();
    answerStatus(4, []);
    await gone;
    expect(store.get().file).toBeNull();
  });
});

describe("a poll of an unchanged working tree", () => {
  it("reads and draws nothing more, while a changed one reads what it shows again", async () => {
    const { store, hooks } = setUp();
    store.setLayout("tree");
    const first = store.refresh();
    statusCalls()[0].resolve({ ...statusAnswer(0, [entry("a.txt")]), fingerprint: "f1" });
    await first;
    store.chooseFile({ path: "a.txt", list: "unstaged" });
    const sent = () => channel.calls.length;
    const patchCalls = () => channel.calls.filter((call) => call.name === "query_working_tree_file_patch");
    const treeCalls = () => channel.calls.filter((call) => call.name === "query_repository_file_tree");
    const state = store.get();
    const before = { sent: sent(), patches: patchCalls().length, trees: treeCalls().length };

    const quiet = store.refresh(false, true);
    expect(statusCalls()[1].args.knownFingerprint).toBe("f1");
    statusCalls()[1].resolve({ contractVersion: 1, generation: statusCalls()[1].args.generation, fingerprint: "f1", unchanged: true });
    await quiet;
    expect(sent()).toBe(before.sent + 1);
    expect(hooks.summary).toHaveBeenCalledTimes(1);
    expect(store.get()).toBe(state);

    const changed = store.refresh(false, true);
    statusCalls()[2].resolve({ ...statusAnswer(2, [entry("a.txt")]), fingerprint: "f2" });
    await changed;
    expect(hooks.summary).toHaveBeenCalledTimes(2);
    expect(patchCalls()).toHaveLength(before.patches + 1);
    expect(treeCalls()).toHaveLength(before.trees + 1);

    // A refresh that is no poll (after an action) always reads the whole status.
    void store.refresh(true);
    expect(statusCalls()[3].args.knownFingerprint).toBeNull();
  });
});

describe("pollStatus", () => {
  it("refreshes every 10 seconds and when the window gets the focus, until stopped", () => {
    vi.useFakeTimers();
    try {
      const refresh = vi.fn();
      const window = new EventTarget();
      const stop = pollStatus(refresh, window);
      vi.advanceTimersByTime(STATUS_POLL_MS - 1);
      expect(refresh).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      window.dispatchEvent(new Event("focus"));
      expect(refresh).toHaveBeenCalledTimes(2);
      stop();
      vi.advanceTimersByTime(STATUS_POLL_MS * 3);
      window.dispatchEvent(new Event("focus"));
      expect(refresh).toHaveBeenCalledTimes(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it("sends no read while the last one has not answered", async () => {
    vi.useFakeTimers();
    try {
      let answer = () => {};
      const refresh = vi.fn(
        () =>
          new Promise<void>((resolve) => {
            answer = resolve;
          }),
      );
      const window = new EventTarget();
      const stop = pollStatus(refresh, window);
      vi.advanceTimersByTime(STATUS_POLL_MS);
      vi.advanceTimersByTime(STATUS_POLL_MS * 5);
      window.dispatchEvent(new Event("focus"));
      expect(refresh).toHaveBeenCalledTimes(1);
      answer();
      await vi.advanceTimersByTimeAsync(STATUS_POLL_MS);
      expect(refresh).toHaveBeenCalledTimes(2);
      stop();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("a status read that has not answered", () => {
  it("is waited for by a poll, and a refresh after an action still reads again", async () => {
    const { store } = setUp();
    const first = store.refresh(false, true);
    const polled = store.refresh(false, true);
    expect(statusCalls()).toHaveLength(1);
    answerStatus(0, [entry("a.txt")]);
    await Promise.all([first, polled]);
    expect(paths(store)).toEqual(["a.txt"]);

    const pending = store.refresh(false, true);
    const afterAction = store.refresh();
    expect(statusCalls()).toHaveLength(3);
    answerStatus(2, [entry("b.txt")]);
    await afterAction;
    answerStatus(1, [entry("a.txt")]);
    await pending;
    expect(paths(store)).toEqual(["b.txt"]);
    const next = store.refresh(false, true);
    expect(statusCalls()).toHaveLength(4);
    answerStatus(3, [entry("b.txt")]);
    await next;
  });
});

describe("actions", () => {
  it("report an undoable success, and keep a refusal in Git's words", async () => {
    const { store, hooks } = setUp();
    const staged = store.run("Staging", () => Promise.resolve(null), { undoable: true });
    await settle();
    answerStatus(0, []);
    expect(await staged).toBe(true);
    expect(hooks.recorded).toHaveBeenCalledTimes(1);
    expect(hooks.changed).toHaveBeenCalledTimes(1);

    const refused = store.run("Staging", () => Promise.reject("no files were selected"), {
      undoable: true,
    });
    await settle();
    answerStatus(1, []);
    expect(await refused).toBe(false);
    expect(store.get().actionError).toBe("no files were selected");
    expect(hooks.recorded).toHaveBeenCalledTimes(1);
  });
});

describe("a name that is not valid UTF-8", () => {
  it("is sent back to the native side as the bytes the status gave, other names as text", async () => {
    const { store } = setUp();
    const refreshed = store.refresh();
    answerStatus(0, [entry("caf\uFFFD.txt", { pathBytes: "Y2Fm6S50eHQ=" }), entry("plain.txt")]);
    await refreshed;
    void stagePaths(store, ["caf\uFFFD.txt", "plain.txt"]);
    await settle();
    const staged = channel.calls.find((call) => call.name === "stage_working_tree_paths");
    expect(staged?.args.paths).toEqual([{ bytes: "Y2Fm6S50eHQ=" }, "plain.txt"]);
  });
});

describe("removed-line blame that arrives late", () => {
  const patch = (lineBlame: unknown[]) => ({
    commit: "working-tree",
    parent: null,
    path: "a.txt",
    oldPath: null,
    binary: false,
    truncated: false,
    byteCount: 1,
    lines: [
      { kind: "hunk", content: "@@ -1 +1 @@", oldLine: null, newLine: null, lineEnding: "lf" },
      { kind: "deletion", content: "-x", oldLine: 1, newLine: null, lineEnding: "lf" },
    ],
    lineBlame,
    oldContent: null,
    newContent: null,
    contentTruncated: false,
  });
  const patchCalls = () => channel.calls.filter((call) => call.name === "query_working_tree_file_patch");

  it("reads the shown diff again only when it came without that blame", () => {
    const { store } = setUp();
    store.set({ file: { path: "a.txt", list: "unstaged" }, patch: patch([]) as never });
    store.blameReady("other.txt");
    expect(patchCalls()).toHaveLength(0);
    store.blameReady("a.txt");
    expect(patchCalls()).toHaveLength(1);
    store.set({ patch: patch([{ line: 1 }]) as never });
    store.blameReady("a.txt");
    expect(patchCalls()).toHaveLength(1);
  });
});

describe("a periodic refresh that finds nothing new", () => {
  it("changes no state, so the page is not drawn again", async () => {
    const { store } = setUp();
    const patchCalls = () => channel.calls.filter((call) => call.name === "query_working_tree_file_patch");
    const patch = {
      commit: "working-tree",
      parent: null,
      path: "a.txt",
      oldPath: null,
      binary: false,
      truncated: false,
      byteCount: 1,
      lines: [{ kind: "hunk", content: "@@ -1 +1 @@", oldLine: null, newLine: null, lineEnding: "lf" }],
      lineBlame: [],
      oldContent: null,
      newContent: null,
      contentTruncated: false,
    };
    const first = store.refresh();
    answerStatus(0, [entry("a.txt")]);
    await first;
    store.chooseFile({ path: "a.txt", list: "unstaged" });
    patchCalls()[0].resolve({ contractVersion: 1, generation: patchCalls()[0].args.generation, patch });
    await settle();

    const changes = vi.fn();
    store.subscribe(changes);
    const again = store.refresh();
    answerStatus(1, [entry("a.txt")]);
    await again;
    patchCalls()[1].resolve({ contractVersion: 1, generation: patchCalls()[1].args.generation, patch });
    await settle();
    expect(patchCalls()).toHaveLength(2);
    expect(changes).not.toHaveBeenCalled();
  });
});

it("keeps the files the status compared without the clean filter, and drops them when the answer has none", async () => {
  const { store } = setUp();
  void store.refresh();
  await settle();
  statusCalls()[0].resolve({ ...statusAnswer(0, [entry("b.dat")]), withoutCleanFilter: ["b.dat"] });
  await settle();
  expect(store.get().withoutCleanFilter).toEqual(["b.dat"]);
  void store.refresh();
  await settle();
  answerStatus(1, [entry("b.dat")]);
  await settle();
  expect(store.get().withoutCleanFilter).toEqual([]);
});
