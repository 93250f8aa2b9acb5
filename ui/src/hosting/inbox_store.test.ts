import { describe, expect, it } from "vitest";
import type { Latest } from "../bridge";
import type { HostingInboxPullRequest, HostingPullRequestInboxPage, InboxRequest } from "../hosting_bridge";
import { EMPTY_FILTERS, InboxFeed, appendPage, filtersProblem, inboxRequest, matchesRole } from "./inbox_store";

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

describe("InboxFeed", () => {
  it("continues from the end cursor and keeps one row per pull request across pages", async () => {
    const { pending, fetch } = controlledFetch();
    const feed = new InboxFeed(fetch);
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
    const feed = new InboxFeed(fetch);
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
    const feed = new InboxFeed(fetch);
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
    const feed = new InboxFeed(fetch);
    await feed.reload({ ...EMPTY_FILTERS, search: "two words" });
    expect(pending).toHaveLength(0);
    expect(feed.store.get().error).toMatch(/one word/);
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
    expect(filtersProblem({ closed: false, search, organization, repository }) === null).toBe(accepted);
  });
});

describe("inboxRequest and matchesRole", () => {
  it("sends a trimmed word, no empty search, and a repository only with its organization", () => {
    expect(inboxRequest({ closed: true, search: " fix ", organization: null, repository: "r" }, "c")).toEqual({
      after: "c",
      organization: null,
      closed: true,
      search: "fix",
      authors: [],
      repository: null,
    });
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
