import { beforeEach, describe, expect, it } from "vitest";
import type { RepositorySummary, WorktreeSummary } from "../records";
import { appStore } from "../state/app_store";
import { recheck } from "../state/recheck_signal";
import { terminalTabsStore, type TerminalTab } from "../terminals/terminal_tabs";
import { FakeChannel, useFakeChannel, settle } from "../testing/fake_channel";
import { suggestedWorktreeFolder, worktreeActions, worktreeRequest, WorktreeStore } from "./worktree_store";

const channelNow = useFakeChannel();
let channel: FakeChannel;

beforeEach(() => {
  channel = channelNow();
  appStore.set({ tabs: [], activePath: null });
});

const worktree = (path: string, change: Partial<WorktreeSummary> = {}): WorktreeSummary => ({
  path,
  name: path.split("/").at(-1) ?? path,
  head: "a".repeat(40),
  branch: "main",
  sourceBranch: null,
  bare: false,
  detached: false,
  prunable: false,
  stale: false,
  ...change,
});

const tab = (path: string): RepositorySummary => ({
  name: path.split("/").at(-1) ?? path,
  path,
  worktreePath: path,
  gitDirectory: `${path}/.git`,
  gitCommonDirectory: "/src/app/.git",
  head: { kind: "branch", name: "main" } as RepositorySummary["head"],
  branches: 1,
  tags: 0,
  isBare: false,
  repositoryState: "clean" as RepositorySummary["repositoryState"],
  remotes: [],
});

// Answers the pending call named `name` (the latest one).
function answer(name: string, value: unknown, fail = false) {
  const call = [...channel.calls].reverse().find((pending) => pending.name === name);
  if (!call) throw new Error(`${name} not sent; sent: ${channel.sent().join(", ")}`);
  if (fail) call.reject(value);
  else call.resolve(value);
}

// Runs `action` and answers each call it makes, in order, from `answers`.
async function drive<T>(action: Promise<T>, answers: [string, unknown, boolean?][]): Promise<T> {
  for (const [name, value, fail] of answers) {
    await settle();
    answer(name, value, fail);
  }
  return action;
}

describe("worktreeActions", () => {
  const main = worktree("/src/app");
  const linked = worktree("/src/app-x", { branch: "x" });
  const stale = worktree("/src/gone", { prunable: true, stale: true });
  const prunableButThere = worktree("/src/back", { prunable: true });
  it.each([
    ["the main working tree from a linked tab", main, 0, "/src/app-x", ["open", "copyPath"]],
    ["a linked worktree from the main tab", linked, 1, "/src/app", ["open", "remove", "copyPath"]],
    ["the tab's own worktree (trailing slash)", linked, 1, "/src/app-x/", ["copyPath"]],
    ["a stale worktree", stale, 2, "/src/app", ["prune"]],
    ["a prunable one whose folder is back", prunableButThere, 2, "/src/app", ["open", "remove", "copyPath"]],
  ])("%s", (_what, entry, index, viewPath, expected) => {
    expect(worktreeActions(entry, index, viewPath)).toEqual(expected);
  });
});

describe("the new-worktree fields", () => {
  it.each([
    ["/src/app", "feature/login", { parent: "/src", directoryName: "app-feature-login" }],
    ["/src/app/", "", { parent: "/src", directoryName: "app-worktree" }],
    ["/app", "main", { parent: "/", directoryName: "app-main" }],
  ])("suggest a folder beside %s for %j", (path, branch, expected) => {
    expect(suggestedWorktreeFolder(path, branch)).toEqual(expected);
  });

  it("leave out an unchosen remote and an unwanted new branch", () => {
    const form = { parent: "/src", directoryName: "d", branch: "x", remote: " ", newBranch: "typed then unticked", makeNewBranch: false };
    expect(worktreeRequest(form)).toEqual({ parent: "/src", directoryName: "d", branch: "x", remote: null, newBranch: null });
    expect(worktreeRequest({ ...form, remote: "origin", makeNewBranch: true })).toMatchObject({ remote: "origin", newBranch: "typed then unticked" });
  });
});

describe("WorktreeStore", () => {
  it("makes a worktree, opens it as the current tab and lists it", async () => {
    const store = new WorktreeStore("/src/app");
    store.openDialog(true);
    const request = { parent: "/src", directoryName: "app-x", branch: "x", remote: null, newBranch: null };
    const made = drive(store.create(request), [
      ["create_worktree", { contractVersion: 1, currentRepository: tab("/src/app-x"), recentRepositories: [] }],
      ["save_repository_session", null],
      ["list_worktrees", [worktree("/src/app"), worktree("/src/app-x", { branch: "x" })]],
    ]);
    expect(await made).toBe(true);
    expect(channel.sent()[0]).toBe(`create_worktree ${JSON.stringify({ path: "/src/app", ...request })}`);
    expect(appStore.get().activePath).toBe("/src/app-x");
    expect(store.get()).toMatchObject({ creating: false, createError: null, busy: false });
    expect(store.get().entries.map((entry) => entry.branch)).toEqual(["main", "x"]);
  });

  it("keeps the dialog open with Git's refusal", async () => {
    const store = new WorktreeStore("/src/app");
    store.openDialog(true);
    const refused = "worktree destination already exists: /src/app-x";
    const made = drive(store.create({ parent: "/src", directoryName: "app-x", branch: "x", remote: null, newBranch: null }), [
      ["create_worktree", refused, true],
      ["list_worktrees", [worktree("/src/app")]],
    ]);
    expect(await made).toBe(false);
    expect(store.get()).toMatchObject({ creating: true, createError: refused, busy: false });
    expect(appStore.get().tabs).toEqual([]);
  });

  it("removes a worktree with its tab, its terminals and its place in the recent list", async () => {
    const recent = (path: string) => ({ path, name: path, available: true, repository: null });
    appStore.set({ tabs: [tab("/src/app"), tab("/src/app-x")], activePath: "/src/app", recent: [recent("/src/app"), recent("/src/app-x")] });
    const terminal = (key: number, cwd: string) => ({ key, cwd }) as TerminalTab;
    terminalTabsStore.set({ tabs: [terminal(1, "/src/app-x"), terminal(2, "/src/app-x/sub"), terminal(3, "/src/app-xy"), terminal(4, "/src/app")] });
    const store = new WorktreeStore("/src/app");
    const removed = drive(store.remove(worktree("/src/app-x/")), [
      ["remove_worktree", null],
      ["save_repository_session", null],
      ["remove_recent_repository", [recent("/src/app")]],
      ["list_worktrees", [worktree("/src/app")]],
    ]);
    expect(await removed).toBe(true);
    expect(channel.sent()).toContain('remove_worktree {"path":"/src/app","worktreePath":"/src/app-x/"}');
    expect(channel.sent()).toContain('remove_recent_repository {"path":"/src/app-x"}');
    expect(appStore.get().tabs.map((open) => open.path)).toEqual(["/src/app"]);
    expect(terminalTabsStore.get().tabs.map((open) => open.key)).toEqual([3, 4]);
    expect(store.get().entries).toHaveLength(1);
  });

  it("reads the list again on the status poll and Reload while linked worktrees are listed", async () => {
    const store = new WorktreeStore("/src/app");
    const started = drive(Promise.resolve(store.start()), [["list_worktrees", [worktree("/src/app"), worktree("/src/app-x")]]]);
    await started;
    await settle();
    recheck("/src/app");
    await settle();
    answer("list_worktrees", [worktree("/src/app"), worktree("/src/app-x", { stale: true, prunable: true })]);
    await settle();
    expect(store.get().entries[1].stale).toBe(true);
  });

  it("reads the list again when the tab's HEAD moves (an undo), and not when its summary reads the same", async () => {
    appStore.set({ tabs: [tab("/src/moved")], activePath: "/src/moved" });
    const store = new WorktreeStore("/src/moved");
    await drive(Promise.resolve(store.start()), [["list_worktrees", [worktree("/src/moved", { branch: "topic" })]]]);
    await settle();
    const sent = channel.calls.length;
    appStore.set({ tabs: [{ ...tab("/src/moved") }] });
    appStore.set({ tabs: [] });
    appStore.set({ tabs: [tab("/src/moved")] });
    expect(channel.calls).toHaveLength(sent);
    const moved = { kind: "branch", name: "main", commit: "b".repeat(40) } as RepositorySummary["head"];
    appStore.set({ tabs: [{ ...tab("/src/moved"), head: moved }] });
    await settle();
    answer("list_worktrees", [worktree("/src/moved", { branch: "main" })]);
    await settle();
    expect(store.get().entries[0].branch).toBe("main");
    expect(channel.calls).toHaveLength(sent + 1);
  });

  it("shows a refused removal in Git's words and keeps the tab", async () => {
    appStore.set({ tabs: [tab("/src/app"), tab("/src/app-x")], activePath: "/src/app" });
    const store = new WorktreeStore("/src/app");
    const refusal = "Git failed: fatal: '/src/app-x' contains modified or untracked files, use --force to delete it";
    const both = [worktree("/src/app"), worktree("/src/app-x")];
    const removed = drive(store.remove(both[1]), [
      ["remove_worktree", refusal, true],
      ["list_worktrees", both],
    ]);
    expect(await removed).toBe(false);
    expect(store.get().error).toBe(refusal);
    expect(appStore.get().tabs).toHaveLength(2);
    expect(store.get().entries).toHaveLength(2);
  });

  it("prunes a stale reference, closes its tab and clears an earlier refusal", async () => {
    appStore.set({ tabs: [tab("/src/app"), tab("/src/gone")], activePath: "/src/gone", recent: [] });
    const store = new WorktreeStore("/src/app");
    store.set({ error: "Git failed: earlier" });
    const pruned = drive(store.prune(worktree("/src/gone", { stale: true, prunable: true })), [
      ["prune_stale_worktree", null],
      ["save_repository_session", null],
      ["list_worktrees", [worktree("/src/app")]],
    ]);
    expect(await pruned).toBe(true);
    expect(appStore.get().tabs.map((open) => open.path)).toEqual(["/src/app"]);
    expect(channel.sent()[0]).toBe('prune_stale_worktree {"path":"/src/app","worktreePath":"/src/gone"}');
    expect(store.get().error).toBeNull();
  });
});
