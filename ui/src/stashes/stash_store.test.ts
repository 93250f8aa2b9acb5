import { beforeEach, expect, it } from "vitest";
import type { StashEntry } from "../action_records";
import type { HeadState, RepositorySummary, WorkingTreeEntry } from "../records";
import { appStore, showNotice } from "../state/app_store";
import { RepositoryView } from "../state/repository_view";
import { FakeChannel, settle, useFakeChannel } from "../testing/fake_channel";
import { recheck } from "../state/recheck_signal";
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
  expect(appStore.get()).toMatchObject({ notice: "Stashed 4 files as stash@{0}", noticeKind: "note" });
  expect(stashedFileCount(view.workingTree.get().entries ?? [], "staged")).toBe(2);
  expect(stashedFileCount(view.workingTree.get().entries ?? [], "unstaged")).toBe(3);
});

it("withdraws an alert about a stash once the stash list no longer holds that stash", async () => {
  const view = new RepositoryView({ path: "/r" } as RepositorySummary);
  const stashes = new StashStore(view);
  showNotice("kept in the stash kept123", { path: "/r", commit: "kept" }, "alert");
  // Another stash took stash@{0}; the kept one is still listed further down.
  const first = stashes.reload();
  await settle();
  channel.call(`list_stashes {"path":"/r"}`).resolve([entry("stash@{0}", "other"), entry("stash@{1}", "kept")]);
  await first;
  expect(appStore.get().notice).toBe("kept in the stash kept123");

  const second = stashes.reload();
  await settle();
  channel.calls.filter((call) => call.name === "list_stashes")[1].resolve([entry("stash@{0}", "other")]);
  await second;
  expect(appStore.get().notice).toBeNull();
});

it("reads the list again on the poll and on Reload only while a notice names one of its stashes", async () => {
  const view = new RepositoryView({ path: "/s" } as RepositorySummary);
  const stashes = new StashStore(view);
  stashes.start();
  await settle();
  const listed = () => channel.calls.filter((call) => call.name === "list_stashes").length;
  channel.calls[0].resolve([entry("stash@{0}", "kept")]);
  await settle();
  recheck("/s");
  await settle();
  expect(listed()).toBe(1);

  showNotice("kept in the stash kept123", { path: "/s", commit: "kept" }, "alert");
  recheck("/s");
  await settle();
  expect(listed()).toBe(2);
  // Dropped outside the program: the next look withdraws the alert.
  channel.calls.filter((call) => call.name === "list_stashes")[1].resolve([]);
  await settle();
  expect(appStore.get().notice).toBeNull();
});
