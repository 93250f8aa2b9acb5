import { beforeEach, expect, it } from "vitest";
import type { StashEntry } from "../action_records";
import type { HeadState, RepositorySummary, WorkingTreeEntry } from "../records";
import { appStore, noticeOf, showNotice } from "../state/app_store";
import { RepositoryView } from "../state/repository_view";
import { FakeChannel, settle, useFakeChannel } from "../testing/fake_channel";
import { StashStore, stashedFileCount } from "./stash_store";

let channel: FakeChannel;
const currentChannel = useFakeChannel();
beforeEach(() => {
  channel = currentChannel();
});

const entry = (reference: string, commit: string) => ({ reference, commit, message: commit }) as StashEntry;

it("lets the review pane show a stash only while the stash list holds it", async () => {
  const view = new RepositoryView({ path: "/r" } as RepositorySummary);
  const stashes = new StashStore(view);
  stashes.showInReview(entry("stash@{1}", "older"));
  expect(view.review.get().subject).toMatchObject({ kind: "stash", reference: "stash@{1}" });

  // The newer stash was dropped: the one shown is stash@{0} now.
  const renumbered = stashes.reload();
  await settle();
  channel.call(`list_stashes {"path":"/r"}`).resolve([entry("stash@{0}", "older")]);
  await renumbered;
  expect(view.review.get().subject).toEqual({ kind: "stash", reference: "stash@{0}", commit: "older" });

  const dropped = stashes.reload();
  await settle();
  channel.calls.filter((call) => call.name === "list_stashes")[1].resolve([entry("stash@{0}", "newest")]);
  await dropped;
  expect(view.review.get().subject).toBeNull();
  expect(stashes.get().shown).toBeNull();
});

it("reads the list once when the sidebar and the history start it together", async () => {
  const view = new RepositoryView({ path: "/r" } as RepositorySummary);
  const stashes = new StashStore(view);
  stashes.start();
  stashes.start();
  await settle();
  expect(channel.calls.filter((call) => call.name === "list_stashes")).toHaveLength(1);
  channel.call(`list_stashes {"path":"/r"}`).resolve([entry("stash@{0}", "kept")]);
  await settle();
  expect(stashes.get().entries).toEqual([entry("stash@{0}", "kept")]);
});

it("says how many files a new stash took and under which name", async () => {
  const view = new RepositoryView({ path: "/r" } as RepositorySummary);
  const file = (path: string, change: Partial<WorkingTreeEntry>) => ({ path, ignored: false, ...change }) as WorkingTreeEntry;
  view.workingTree.set({
    entries: [
      file("staged.txt", { staged: true }),
      file("both.txt", { staged: true, unstaged: true }),
      file("edited.txt", { unstaged: true }),
      file("new.txt", { untracked: true }),
      file("build.log", { untracked: true, ignored: true }),
    ],
  });
  view.workingTree.refresh = async () => {};
  const stashes = new StashStore(view);
  const made = stashes.create("all", "", { kind: "branch", name: "main", commit: "c" } as HeadState);
  await settle();
  channel.call(`create_stash {"path":"/r","message":"Stash on main"}`).resolve([entry("stash@{0}", "new")]);
  await made;
  expect(noticeOf(appStore.get(), "/r")).toMatchObject({ text: "Stashed 4 files as stash@{0}", kind: "note" });
  expect(stashedFileCount(view.workingTree.get().entries ?? [], "staged")).toBe(2);
  expect(stashedFileCount(view.workingTree.get().entries ?? [], "unstaged")).toBe(3);
});

it("withdraws an alert about a stash once the stash list no longer holds that stash", async () => {
  const view = new RepositoryView({ path: "/r" } as RepositorySummary);
  const stashes = new StashStore(view);
  showNotice("kept in the stash kept123", { path: "/r", commit: "kept" }, "alert", "/r");
  // Another stash took stash@{0}; the kept one is still listed further down.
  const first = stashes.reload();
  await settle();
  channel.call(`list_stashes {"path":"/r"}`).resolve([entry("stash@{0}", "other"), entry("stash@{1}", "kept")]);
  await first;
  expect(noticeOf(appStore.get(), "/r")?.text).toBe("kept in the stash kept123");

  const second = stashes.reload();
  await settle();
  channel.calls.filter((call) => call.name === "list_stashes")[1].resolve([entry("stash@{0}", "other")]);
  await second;
  expect(noticeOf(appStore.get(), "/r")).toBeNull();
});

const status = (fingerprint: string) => ({ contractVersion: 1, repository: { path: "/s", head: { kind: "branch", name: "main" } }, entries: [], fingerprint });

// A started stash list of the repository "/s" whose first read answered
// one stash, "kept".
async function startedStashes() {
  const view = new RepositoryView({ path: "/s" } as RepositorySummary);
  view.checkForChanges = async () => {};
  view.undo.refresh = async () => {};
  const stashes = new StashStore(view);
  stashes.start();
  await settle();
  channel.calls.filter((call) => call.name === "list_stashes")[0].resolve([entry("stash@{0}", "kept")]);
  return { view, stashes };
}

it("follows stashes made and dropped outside the program: a changed status and Reload read the list, an unchanged poll does not", async () => {
  const { view, stashes } = await startedStashes();
  const lists = () => channel.calls.filter((call) => call.name === "list_stashes");
  const answerStatus = async (value: object) => {
    await settle();
    const call = channel.calls.filter((pending) => pending.name === "query_working_tree_status").at(-1)!;
    call.resolve({ ...value, generation: call.args.generation });
    await settle();
  };

  // `git stash` outside: the status answer differs, the list is read.
  void view.workingTree.refresh(true);
  await answerStatus(status("one"));
  expect(lists()).toHaveLength(2);
  lists()[1].resolve([entry("stash@{0}", "new"), entry("stash@{1}", "kept")]);
  await settle();
  expect(stashes.get().entries.map((stash) => stash.commit)).toEqual(["new", "kept"]);

  // Nothing changed: the poll's answer says so and the list is not read.
  void view.workingTree.refresh(false, true);
  await answerStatus({ contractVersion: 1, unchanged: true });
  expect(lists()).toHaveLength(2);

  // Reload reads it whatever the status says.
  view.reloadHistory();
  await settle();
  expect(lists()).toHaveLength(3);
});

it("withdraws a notice about a stash dropped outside the program on the next changed status", async () => {
  const { view } = await startedStashes();
  showNotice("kept in the stash kept123", { path: "/s", commit: "kept" }, "alert", "/s");
  void view.workingTree.refresh(true);
  await settle();
  const call = channel.calls.filter((pending) => pending.name === "query_working_tree_status").at(-1)!;
  call.resolve({ ...status("dropped"), generation: call.args.generation });
  await settle();
  channel.calls.filter((pending) => pending.name === "list_stashes")[1].resolve([]);
  await settle();
  expect(noticeOf(appStore.get(), "/s")).toBeNull();
});
