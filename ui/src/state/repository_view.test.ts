import { beforeEach, expect, it } from "vitest";
import type { RepositoryReference, RepositorySummary } from "../records";
import { FakeChannel, settle, useFakeChannel } from "../testing/fake_channel";
import { testReference } from "../testing/references";
import { recoveryCommands } from "../bridge/recovery";
import { appStore } from "./app_store";
import { RepositoryView } from "./repository_view";

let channel: FakeChannel;
const currentChannel = useFakeChannel();
beforeEach(() => {
  channel = currentChannel();
});

const reference = (change: Partial<RepositoryReference>): RepositoryReference =>
  testReference({ fullName: "refs/heads/main", displayName: "main", ...change });

const pagesAsked = () => channel.calls.filter((call) => call.name === "query_commit_history");

it("reads the first page once, with the upstreams the reference listing pins", async () => {
  const view = new RepositoryView({ path: "/r" } as RepositorySummary);
  view.reload();
  await settle();
  const listing = channel.calls.find((call) => call.name === "query_repository_references");
  expect(listing).toBeDefined();
  listing?.resolve({
    contractVersion: 1,
    query: "",
    totalReferences: 2,
    matchedReferences: 2,
    localBranchNames: ["main"],
    references: [
      reference({ upstream: "origin/main", behind: 3 }),
      reference({ fullName: "refs/remotes/origin/main", displayName: "origin/main", kind: "remote", local: false, target: "c2" }),
    ],
    parsedTerms: [],
    diagnostics: [],
  });
  await settle();
  await settle();
  expect(pagesAsked().map((call) => call.args.pinnedBranches)).toEqual([["origin/main"]]);
  view.dispose();
});

// The first status answer arrives while the opening's listing is on its way;
// its check lists the references too. A command that changed the repository
// in between (the clean-up every opening runs) makes that a listing of its
// own, which overtakes the opening's.
it.each([
  ["shares the opening's listing", false],
  ["overtakes the opening's listing after a change", true],
])("reads the first page once when the first status check %s", async (_, changedBetween) => {
  const opened = { path: "/r", head: { kind: "branch", name: "main", commit: "c1" } } as RepositorySummary;
  appStore.set({ tabs: [opened] });
  const view = new RepositoryView(opened);
  const incoming = {
    contractVersion: 1,
    query: "",
    totalReferences: 2,
    matchedReferences: 2,
    localBranchNames: ["main"],
    references: [
      reference({ target: "c1", upstream: "origin/main", behind: 2 }),
      reference({ fullName: "refs/remotes/origin/main", displayName: "origin/main", kind: "remote", local: false, target: "c3" }),
    ],
    parsedTerms: [],
    diagnostics: [],
  };
  view.reload();
  if (changedBetween) void recoveryCommands.cleanupStaleInteractiveRebasePlanState("/r");
  const check = view.checkForChanges(opened);
  await settle();
  const listings = channel.calls.filter((call) => call.name === "query_repository_references");
  expect(listings).toHaveLength(changedBetween ? 2 : 1);
  for (const listing of listings) {
    listing.resolve(incoming);
    await settle();
    await settle();
  }
  await check;
  expect(pagesAsked().map((call) => call.args.pinnedBranches)).toEqual([["origin/main"]]);
  pagesAsked()[0].resolve({ commits: [], nextCursor: null, repository: { path: "/r" }, generation: pagesAsked()[0].args.generation });
  await settle();
  await settle();
  expect(pagesAsked()).toHaveLength(1);
  view.dispose();
});

it("reads the history again on the first reference change after opening", async () => {
  const opened = { path: "/r", head: { kind: "branch", name: "main", commit: "c1" } } as RepositorySummary;
  appStore.set({ tabs: [opened] });
  const view = new RepositoryView(opened);
  const listing = (target: string) => ({
    contractVersion: 1,
    query: "",
    totalReferences: 1,
    matchedReferences: 1,
    localBranchNames: ["main"],
    references: [reference({ target })],
    parsedTerms: [],
    diagnostics: [],
  });
  const answerListing = async (target: string) => {
    const call = channel.calls.filter((pending) => pending.name === "query_repository_references").at(-1);
    call?.resolve(listing(target));
    await settle();
    await settle();
  };
  view.reload();
  await settle();
  await answerListing("c1");
  pagesAsked()[0].resolve({ commits: [], nextCursor: null, repository: { path: "/r" }, generation: pagesAsked()[0].args.generation });
  await settle();
  // A commit made outside: the status check sees main moved.
  const check = view.checkForChanges({ ...opened, head: { kind: "branch", name: "main", commit: "c2" } });
  await settle();
  await answerListing("c2");
  await check;
  expect(pagesAsked()).toHaveLength(2);
  view.dispose();
});
