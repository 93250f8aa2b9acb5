import { afterEach, beforeEach, expect, it } from "vitest";
import type { RepositorySummary } from "../records";
import { appStore, noticeOf } from "../state/app_store";
import { dialogStore, settleQuestion } from "../state/dialog_store";
import type { RepositoryView } from "../state/repository_view";
import { FakeChannel, settle, useFakeChannel } from "../testing/fake_channel";
import { createBranchAt } from "./branch_flows";

const channelNow = useFakeChannel();
let channel: FakeChannel;
beforeEach(() => {
  channel = channelNow();
  appStore.set({ notices: {}, activePath: "/r" });
});
afterEach(() => settleQuestion(null));

const view = {
  path: "/r",
  checkForChanges: async () => {},
  workingTree: { refresh: async () => {}, get: () => ({ entries: [] }) },
  undo: { refresh: async () => {}, clearNote: () => {} },
  showWorkingTree: () => {},
} as unknown as RepositoryView;

const created = (head: string) => ({
  contractVersion: 1,
  repository: { path: "/r", head: { kind: "branch", name: head }, repositoryState: "clean" } as RepositorySummary,
  stashed: false,
  output: "",
});

it("offers both Create and Create and check out", async () => {
  void createBranchAt(view, "v1");
  await settle();
  expect(dialogStore.get().question).toMatchObject({ kind: "text", action: "Create and check out", otherAction: "Create" });
});

it.each([
  ["away from HEAD, HEAD stays", "main", "Created hotfix; HEAD stays on main."],
  ["at HEAD's commit, the creation itself switches", "hotfix", "Created hotfix at the commit HEAD is on and checked it out."],
])("creates without a checkout on Create: %s", async (_case, head, said) => {
  const done = createBranchAt(view, "v1");
  await settle();
  settleQuestion("hotfix", "Create");
  await settle();
  channel.call('create_branch {"path":"/r","branch":"hotfix","startPoint":"v1"}').resolve(created(head));
  await done;
  expect(channel.calls.map((call) => call.name)).toEqual(["create_branch"]);
  expect(noticeOf(appStore.get(), "/r")?.text).toBe(said);
});

it("plans the checkout after creating on Create and check out", async () => {
  const done = createBranchAt(view, "v1");
  await settle();
  settleQuestion("hotfix");
  await settle();
  channel.call('create_branch {"path":"/r","branch":"hotfix","startPoint":"v1"}').resolve(created("main"));
  await settle();
  expect(channel.calls.map((call) => call.name)).toEqual(["create_branch", "plan_branch_checkout"]);
  channel.last().reject("stop here");
  await done;
});
