import { beforeEach, expect, it } from "vitest";
import type { RepositoryReference, RepositorySummary } from "../records";
import { FakeChannel, settle, useFakeChannel } from "../testing/fake_channel";
import { testReference } from "../testing/references";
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
