import { describe, expect, it } from "vitest";
import type { Latest } from "../bridge/invoke";
import type {
  HostingInboxPullRequest,
  HostingPrComparison,
  HostingPrComparisonRequest,
  HostingPullRequestInboxPage,
  InboxRequest,
  MergedPullRequest,
  MergedPullRequestsPage,
} from "../bridge/hosting";
import { EMPTY_FILTERS, InboxFeed, appendPage, filtersProblem, inboxRequest, matchesRole, parseAuthors, type InboxSources } from "./inbox_store";

const row = (repository: string, number: number, title = `Change ${number}`): HostingInboxPullRequest => ({
  repository,
  number,
  title,
  bodyText: "",
  url: `https://github.com/${repository}/pull/${number}`,
  state: "OPEN",
  draft: false,
  author: "alice",
  createdAt: "2024-04-01T10:00:00Z",
  updatedAt: "2024-05-01T10:00:00Z",
  closedAt: null,
  additions: 1,
  deletions: 0,
  checks: "SUCCESS",
  mergeable: "MERGEABLE",
  baseRefName: "main",
  headSha: "1".repeat(40),
  reviewDecision: null,
  approvalCount: null,
  changesRequestedCount: null,
  reviewers: [],
  reviewersComplete: true,
  linkedIssueCount: 0,
  updatedSinceReview: null,
  lastReviewAt: null,
  lastReviewVerdict: null,
  labels: [],
  assignees: [],
  assignedToViewer: false,
  reviewRequestedFromViewer: false,
  createdByViewer: false,
  involvedViewer: false,
});

const page = (rows: HostingInboxPullRequest[], endCursor: string | null): HostingPullRequestInboxPage => ({
  viewer: "octocat",
  organizations: ["octo-org"],
  pullRequests: rows,
  hasNextPage: endCursor !== null,
  endCursor,
});

// A fetcher whose answers the test releases one by one, in any order.
function controlledFetch() {
  const pending: { request: InboxRequest; answer: (value: Latest<HostingPullRequestInboxPage>) => void; fail: (reason: string) => void }[] = [];
  const fetch = (request: InboxRequest) =>
    new Promise<Latest<HostingPullRequestInboxPage>>((resolve, reject) => pending.push({ request, answer: resolve, fail: reject }));
  return { pending, fetch };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

const unknownComparisons = async (requests: HostingPrComparisonRequest[]): Promise<HostingPrComparison[]> =>
  requests.map(({ repository, number }) => ({ repository, number, behindBy: null, unresolvedCommentCount: null }));

const noMerged = async (): Promise<MergedPullRequestsPage> => ({ pullRequests: [], complete: true, nextCursor: null, recordsComplete: true });

const sources = (page: InboxSources["page"], others: Partial<InboxSources> = {}): InboxSources => ({
  page,
  compare: unknownComparisons,
  markers: noMerged,
  ...others,
});

describe("InboxFeed", () => {
  it("continues from the end cursor and keeps one row per pull request across pages", async () => {
    const { pending, fetch } = controlledFetch();
    const feed = new InboxFeed(sources(fetch));
    const first = feed.reload();
    expect(pending[0].request).toMatchObject({ after: null, closed: false, search: null, organization: null });
    pending[0].answer({ stale: false, value: page([row("octo-org/app", 1), row("octo-org/app", 2)], "c1") });
    await first;
    const second = feed.more();
    expect(pending[1].request.after).toBe("c1");
    // The same pull request from another role search, in other letter case, on the next page.
    pending[1].answer({ stale: false, value: page([row("Octo-Org/App", 1, "renamed"), row("octo-org/lib", 3)], null) });
    await second;
    const state = feed.store.get();
    expect(state.rows.map((r) => [r.number, r.title])).toEqual([
      [1, "renamed"],
      [2, "Change 2"],
      [3, "Change 3"],
    ]);
    expect(state.hasNextPage).toBe(false);
    await feed.more();
    expect(pending).toHaveLength(2);
  });

  it("drops a page for filters that were changed while it loaded, and a stale answer", async () => {
    const { pending, fetch } = controlledFetch();
    const feed = new InboxFeed(sources(fetch));
    const open = feed.reload();
    const closed = feed.reload({ ...EMPTY_FILTERS, closed: true });
    expect(pending[1].request.closed).toBe(true);
    pending[1].answer({ stale: false, value: page([row("o/closed", 9)], null) });
    await closed;
    // The open list answers last, as the bridge would not flag it: it must not replace the closed one.
    pending[0].answer({ stale: false, value: page([row("o/open", 1)], "c1") });
    await open;
    expect(feed.store.get().rows.map((r) => r.number)).toEqual([9]);
    expect(feed.store.get().endCursor).toBeNull();

    const again = feed.reload();
    pending[2].answer({ stale: true });
    await again;
    expect(feed.store.get().rows).toEqual([]);
  });

  it("keeps the rows when a further page fails, and shows why; a failure of old filters is dropped", async () => {
    const { pending, fetch } = controlledFetch();
    const feed = new InboxFeed(sources(fetch));
    const first = feed.reload();
    pending[0].answer({ stale: false, value: page([row("o/r", 1)], "c1") });
    await first;
    const more = feed.more();
    pending[1].fail("GitHub CLI is not signed in.");
    await more;
    expect(feed.store.get()).toMatchObject({ error: "GitHub CLI is not signed in.", loading: false, endCursor: "c1" });
    expect(feed.store.get().rows).toHaveLength(1);

    const old = feed.reload();
    const current = feed.reload({ ...EMPTY_FILTERS, search: "fix" });
    pending[2].fail("late failure");
    await old;
    expect(feed.store.get().error).toBeNull();
    pending[3].answer({ stale: false, value: page([], null) });
    await current;
    await settle();
    expect(feed.store.get()).toMatchObject({ error: null, loading: false, rows: [] });
  });

  it("asks nothing for filters it cannot send, and says why", async () => {
    const { pending, fetch } = controlledFetch();
    const feed = new InboxFeed(sources(fetch));
    await feed.reload({ ...EMPTY_FILTERS, search: "two words" });
    expect(pending).toHaveLength(0);
    expect(feed.store.get().error).toMatch(/one word/);
  });
});

const merged = (repository: string, number: number, sha: string): MergedPullRequest => ({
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
  url: `https://github.com/${repository}/pull/${number}`,
  merged: { sha, mergedAt: "2024-04-02T10:00:00Z", sourceRepository: repository, repository },
});

const withState = (state: string) => (base: HostingInboxPullRequest) => ({ ...base, state });

describe("InboxFeed comparisons and merged marks", () => {
  it("compares only the open rows, 25 at a time, and files each answer under its request", async () => {
    const asked: HostingPrComparisonRequest[][] = [];
    const compare = async (requests: HostingPrComparisonRequest[]) => {
      asked.push(requests);
      return requests.map(({ repository, number }) => ({ repository, number, behindBy: number, unresolvedCommentCount: 1 }));
    };
    const open = Array.from({ length: 30 }, (_, at) => ({ ...row("Octo/App", at + 1), baseRefName: `base-${at + 1}` }));
    const others = [withState("MERGED")(row("octo/app", 100)), withState("CLOSED")(row("octo/app", 101))];
    const feed = new InboxFeed(sources(async () => ({ stale: false, value: page([...open, ...others], null) }), { compare }));
    await feed.reload();
    expect(asked.map((batch) => batch.length)).toEqual([25, 5]);
    expect(asked[1][4]).toEqual({ repository: "Octo/App", number: 30, baseRefName: "base-30", headSha: "1".repeat(40) });
    const { comparisons, comparisonError } = feed.store.get();
    expect(Object.keys(comparisons)).toHaveLength(30);
    expect(comparisons["octo/app#7"]).toMatchObject({ behindBy: 7, unresolvedCommentCount: 1 });
    expect(comparisonError).toBeNull();
  });

  it("drops a comparison asked before a reload, and stops at a failing batch with its text", async () => {
    const answers: { requests: HostingPrComparisonRequest[]; answer: (rows: HostingPrComparison[]) => void; fail: (reason: string) => void }[] = [];
    const compare = (requests: HostingPrComparisonRequest[]) =>
      new Promise<HostingPrComparison[]>((resolve, reject) => answers.push({ requests, answer: resolve, fail: reject }));
    const rows = Array.from({ length: 26 }, (_, at) => row("o/r", at + 1));
    const feed = new InboxFeed(sources(async () => ({ stale: false, value: page(rows, null) }), { compare }));
    const first = feed.reload();
    await settle();
    const second = feed.reload();
    await settle();
    answers[0].answer(await unknownComparisons(answers[0].requests).then((found) => found.map((one) => ({ ...one, behindBy: 99 }))));
    await first;
    expect(feed.store.get().comparisons).toEqual({});
    answers[1].fail("Unsupported pull request head commit.");
    await second;
    expect(feed.store.get().comparisonError).toBe("Unsupported pull request head commit.");
    expect(answers).toHaveLength(2);
  });

  it("marks merged rows from their repository's merged pull requests, reading each repository once", async () => {
    const asked: string[] = [];
    const markers = async (repository: string): Promise<MergedPullRequestsPage> => {
      asked.push(repository);
      return {
        pullRequests: [merged(repository, 5, "a".repeat(40)), merged(repository, 6, "b".repeat(40)), merged(repository, 700, "c".repeat(40))],
        complete: true,
        nextCursor: null,
        recordsComplete: true,
      };
    };
    const first = page([withState("MERGED")(row("Octo/App", 5)), withState("MERGED")(row("octo/lib", 5)), withState("CLOSED")(row("octo/app", 9))], "c1");
    // Not among the merged pull requests read: left unmarked.
    const second = page([withState("MERGED")(row("octo/app", 6)), withState("MERGED")(row("octo/lib", 8))], null);
    const pages = [first, second];
    const feed = new InboxFeed(sources(async () => ({ stale: false, value: pages.shift()! }), { markers }));
    await feed.reload({ ...EMPTY_FILTERS, closed: true });
    expect(asked).toEqual(["Octo/App", "octo/lib"]);
    expect(feed.store.get().merged).toEqual({
      "octo/app#5": { sha: "a".repeat(40), mergedAt: "2024-04-02T10:00:00Z", targetBranchName: "main" },
      "octo/lib#5": { sha: "a".repeat(40), mergedAt: "2024-04-02T10:00:00Z", targetBranchName: "main" },
    });
    await feed.more();
    expect(asked).toHaveLength(2);
    expect(Object.keys(feed.store.get().merged).sort()).toEqual(["octo/app#5", "octo/app#6", "octo/lib#5"]);

    // A reload reads again, and its failure is shown.
    const failing = new InboxFeed(
      sources(async () => ({ stale: false, value: page([withState("MERGED")(row("o/r", 1))], null) }), {
        markers: () => Promise.reject("GitHub was missing merged pull requests."),
      }),
    );
    await failing.reload();
    expect(failing.store.get()).toMatchObject({ merged: {}, mergedError: "GitHub was missing merged pull requests." });
  });
});

describe("filtersProblem", () => {
  it.each([
    ["", null, null, true],
    ["naïve", null, null, true],
    ["rc-1.2_beta", null, null, true],
    ["x²", null, null, true],
    ["two words", null, null, false],
    ["a+b", null, null, false],
    ["s".repeat(129), null, null, false],
    ["", "octo-org", "octo.repo_2", true],
    ["", null, "repo", false],
    ["", "octo-org", "octo/repo", false],
  ])("search %j, organization %j, repository %j: accepted %s", (search, organization, repository, accepted) => {
    expect(filtersProblem({ closed: false, search, organization, repository, authors: [] }) === null).toBe(accepted);
  });

  it.each([
    [["me", "-octocat", "a-b-1"], true],
    [["l".repeat(39)], true],
    [["l".repeat(40)], false],
    [["under_score"], false],
    [["-"], false],
    [Array.from({ length: 10 }, (_, at) => `user${at}`), true],
    [Array.from({ length: 11 }, (_, at) => `user${at}`), false],
  ])("authors %j: accepted %s", (authors, accepted) => {
    expect(filtersProblem({ ...EMPTY_FILTERS, authors }) === null).toBe(accepted);
  });
});

describe("inboxRequest and matchesRole", () => {
  it("sends a trimmed word, no empty search, and a repository only with its organization", () => {
    expect(inboxRequest({ closed: true, search: " fix ", organization: null, repository: "r", authors: [] }, "c")).toEqual({
      after: "c",
      organization: null,
      closed: true,
      search: "fix",
      authors: [],
      repository: null,
    });
  });

  it("sends typed logins as author terms, a leading “-” as an exclusion", () => {
    const authors = parseAuthors(" me, -dependabot  octo-cat,");
    expect(authors).toEqual(["me", "-dependabot", "octo-cat"]);
    expect(inboxRequest({ ...EMPTY_FILTERS, authors }, null).authors).toEqual(["author:me", "-author:dependabot", "author:octo-cat"]);
  });

  it("reads each role from the row's own flags", () => {
    const mine = { ...row("o/r", 1), createdByViewer: true, involvedViewer: true };
    expect(["all", "authored", "assigned", "review", "involved"].map((role) => matchesRole(mine, role as never))).toEqual([
      true,
      true,
      false,
      false,
      true,
    ]);
    expect(appendPage([], [])).toEqual([]);
  });
});
