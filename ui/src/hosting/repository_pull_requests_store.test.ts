import { describe, expect, it } from "vitest";
import type { Latest } from "../bridge/invoke";
import type { HostingPrComparison, HostingPrComparisonRequest, HostingRepositorySnapshot, MergedPullRequest, MergedPullRequestsPage, MergedWindowRequest } from "../bridge/hosting";
import { MergedSearch, OpenComparisons, lastWeek, mergedWindow, windowProblem } from "./repository_pull_requests_store";

const mergedRow = (number: number): MergedPullRequest => ({
  provider: "github",
  number,
  title: `Change ${number}`,
  state: "merged",
  draft: false,
  author: "alice",
  branch: "topic",
  targetBranchName: "main",
  headSha: "1".repeat(40),
  createdAt: "2024-04-01T10:00:00Z",
  url: "",
  merged: { sha: "2".repeat(40), mergedAt: "2024-04-02T10:00:00Z", sourceRepository: "o/r", repository: "o/r" },
});

const mergedPage = (numbers: number[], nextCursor: string | null, recordsComplete = true): MergedPullRequestsPage => ({
  pullRequests: numbers.map(mergedRow),
  complete: nextCursor === null && recordsComplete,
  nextCursor,
  recordsComplete,
});

function controlled() {
  const pending: { repository: string; request: MergedWindowRequest; answer: (value: Latest<MergedPullRequestsPage>) => void }[] = [];
  const fetch = (repository: string, request: MergedWindowRequest) =>
    new Promise<Latest<MergedPullRequestsPage>>((resolve) => pending.push({ repository, request, answer: resolve }));
  return { pending, fetch };
}

describe("the merged-within window", () => {
  it.each([
    ["2024-03-01", "2024-03-01", null],
    ["2024-02-28", "2024-03-01", null],
    ["2024-03-02", "2024-03-01", "The first day comes after the last."],
    ["", "2024-03-01", "Choose the first and the last day."],
    ["2024-13-01", "2024-12-01", "Choose the first and the last day."],
  ])("from %j to %j: %j", (since, until, problem) => {
    expect(windowProblem(since, until)).toBe(problem);
  });

  it("spans whole UTC days, and defaults to the last seven", () => {
    expect(mergedWindow("2024-03-01", "2024-03-02", null)).toEqual({ since: "2024-03-01T00:00:00Z", until: "2024-03-02T23:59:59Z", cursor: null });
    expect(lastWeek(new Date("2024-03-07T23:30:00Z"))).toEqual({ sinceDay: "2024-03-01", untilDay: "2024-03-07" });
  });
});

describe("MergedSearch", () => {
  it("pages on from the cursor, keeps saying when rows were left out, and drops an earlier search's page", async () => {
    const { pending, fetch } = controlled();
    const search = new MergedSearch(fetch);
    const first = search.search("o/r", "2024-03-01", "2024-03-07");
    expect(pending[0]).toMatchObject({ repository: "o/r", request: { since: "2024-03-01T00:00:00Z", until: "2024-03-07T23:59:59Z", cursor: null } });
    pending[0].answer({ stale: false, value: mergedPage([1, 2], "next-1", false) });
    await first;
    const more = search.more();
    expect(pending[1].request.cursor).toBe("next-1");
    pending[1].answer({ stale: false, value: mergedPage([3], null) });
    await more;
    expect(search.store.get()).toMatchObject({ nextCursor: null, recordsComplete: false, searched: true, loading: false });
    expect(search.store.get().rows.map((row) => row.number)).toEqual([1, 2, 3]);
    await search.more();
    expect(pending).toHaveLength(2);

    const older = search.search("o/r", "2024-03-01", "2024-03-07");
    const newer = search.search("o/r", "2024-03-01", "2024-03-07");
    pending[3].answer({ stale: false, value: mergedPage([9], null) });
    await newer;
    pending[2].answer({ stale: false, value: mergedPage([8], null) });
    await older;
    expect(search.store.get().rows.map((row) => row.number)).toEqual([9]);
    expect(search.store.get().recordsComplete).toBe(true);
  });

  it("asks nothing for a reversed window, and says why", async () => {
    const { pending, fetch } = controlled();
    const search = new MergedSearch(fetch);
    await search.search("o/r", "2024-03-08", "2024-03-07");
    expect(pending).toHaveLength(0);
    expect(search.store.get().error).toBe("The first day comes after the last.");
  });
});

describe("OpenComparisons", () => {
  const pull = (number: number) => ({
    provider: "github" as const,
    number,
    title: "t",
    state: "open",
    draft: false,
    author: "a",
    branch: `topic-${number}`,
    targetBranchName: `release-${number}`,
    headSha: String(number).repeat(40).slice(0, 40),
    createdAt: "",
    url: "",
  });
  const snapshotOf = (numbers: number[]): HostingRepositorySnapshot => ({ provider: "github", repository: "o/r", workflows: [], pullRequests: numbers.map(pull) });

  it("compares each open pull request with its own target, once per snapshot, keeping the newest snapshot's answer", async () => {
    const asked: HostingPrComparisonRequest[][] = [];
    const releases: (() => void)[] = [];
    const compare = (requests: HostingPrComparisonRequest[]) =>
      new Promise<HostingPrComparison[]>((resolve) => {
        asked.push(requests);
        releases.push(() => resolve(requests.map(({ repository, number }) => ({ repository, number, behindBy: asked.length, unresolvedCommentCount: 0 }))));
      });
    const comparisons = new OpenComparisons(compare);
    const older = snapshotOf([1, 2]);
    const first = comparisons.follow("o/r", older);
    void comparisons.follow("o/r", older);
    expect(asked).toHaveLength(1);
    expect(asked[0][1]).toEqual({ repository: "o/r", number: 2, baseRefName: "release-2", headSha: "2".repeat(40) });
    const newer = snapshotOf([1]);
    const second = comparisons.follow("o/r", newer);
    releases[1]();
    await second;
    releases[0]();
    await first;
    expect(comparisons.store.get().comparisons).toEqual({ "o/r#1": { repository: "o/r", number: 1, behindBy: 2, unresolvedCommentCount: 0 } });
  });
});
