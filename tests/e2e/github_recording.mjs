// GitHub's answers for the repository octo-org/garden as `gh` prints them,
// recorded in the shapes of the REST and GraphQL answers (members the
// window does not read left out), for the GitHub views' window test.

export const REPOSITORY = "octo-org/garden";
const API = `https://api.github.com/repos/${REPOSITORY}`;
const WEB = `https://github.com/${REPOSITORY}`;
const SHA = "0123456789abcdef0123456789abcdef01234567";

const workflow = (id, name, file) => ({
  id,
  node_id: `W_kwDOA${id}`,
  name,
  path: `.github/workflows/${file}`,
  state: "active",
  created_at: "2026-11-02T09:00:00.000Z",
  updated_at: "2026-11-02T09:00:00.000Z",
  url: `${API}/actions/workflows/${id}`,
  html_url: `${WEB}/blob/main/.github/workflows/${file}`,
});

const run = (id, workflowId, name, status, conclusion, createdAt) => ({
  id,
  name,
  path: `.github/workflows/${workflowId === 11 ? "ci" : "release"}.yml`,
  head_branch: "main",
  head_sha: SHA,
  run_number: id - 800,
  event: "push",
  status,
  conclusion,
  workflow_id: workflowId,
  html_url: `${WEB}/actions/runs/${id}`,
  created_at: createdAt,
  updated_at: createdAt,
  run_attempt: 1,
  run_started_at: createdAt,
});

const step = (number, name, conclusion, status = "completed") => ({
  name,
  status,
  conclusion,
  number,
  started_at: "2026-12-01T10:00:01Z",
  completed_at: status === "completed" ? "2026-12-01T10:00:02Z" : null,
});

const job = (id, runId, name, status, conclusion, steps) => ({
  id,
  run_id: runId,
  head_sha: SHA,
  html_url: `${WEB}/actions/runs/${runId}/job/${id}`,
  status,
  conclusion,
  started_at: "2026-12-01T10:00:00Z",
  completed_at: status === "completed" ? "2026-12-01T10:03:00Z" : null,
  name,
  steps,
});

export const FAILED_RUN = 901;
export const RUNNING_RUN = 902;
export const FAILED_JOB = 7002;
export const LAST_LOG_LINE = "Error: roses.txt lost its colour";

const runs = [
  run(900, 11, "CI", "completed", "success", "2026-12-01T09:00:00Z"),
  run(FAILED_RUN, 11, "CI", "completed", "failure", "2026-12-01T10:00:00Z"),
  run(RUNNING_RUN, 12, "Release", "in_progress", null, "2026-12-01T11:00:00Z"),
];

// A log far longer than the pane shows: timestamps, colour codes, and the
// failure at its very end.
function longLog() {
  const lines = [];
  for (let n = 1; n <= 6000; n++) lines.push(`2026-12-01T10:01:00.0000000Z test line ${n} \u001b[32mok\u001b[0m`);
  lines.push(`2026-12-01T10:02:59.0000000Z ##[error]${LAST_LOG_LINE}`);
  return `${lines.join("\n")}\n`;
}

const json = (value) => JSON.stringify(value, null, 2);

const review = (state, login) => ({ state, author: { login } });

// A pull request node of the inbox search with every member the search selects.
function pullRequest(number, title, updatedAt, extra = {}) {
  return {
    number,
    title,
    bodyText: "",
    url: `${WEB}/pull/${number}`,
    state: "OPEN",
    isDraft: false,
    closingIssuesReferences: { totalCount: 0 },
    createdAt: "2026-11-20T10:00:00Z",
    updatedAt,
    closedAt: null,
    additions: 12,
    deletions: 3,
    author: { login: "alice" },
    repository: { nameWithOwner: REPOSITORY },
    statusCheckRollup: { state: "SUCCESS" },
    mergeable: "MERGEABLE",
    baseRefName: "main",
    headRefOid: "1111111111111111111111111111111111111111",
    reviewDecision: null,
    reviews: { nodes: [] },
    latestOpinionatedReviews: { nodes: [], pageInfo: { hasNextPage: false } },
    latestReviews: { nodes: [], pageInfo: { hasNextPage: false } },
    reviewRequests: { nodes: [], pageInfo: { hasNextPage: false } },
    labels: { nodes: [] },
    assignees: { nodes: [] },
    ...extra,
  };
}

const search = (nodes, more, endCursor = null) => ({ nodes, pageInfo: { hasNextPage: more, endCursor } });

const inboxAnswer = (searches) => ({
  data: {
    viewer: {
      login: "octocat",
      organizations: { nodes: [{ login: "octo-org" }], pageInfo: { hasNextPage: false } },
    },
    ...searches,
  },
});

export const FIRST_PAGE_TITLES = ["Water the roses at dawn", "Fence for the vegetable patch"];
export const SECOND_PAGE_TITLE = "Compost bins by the shed";

const firstPage = inboxAnswer({
  authored: search(
    [
      pullRequest(41, FIRST_PAGE_TITLES[0], "2026-12-02T10:00:00Z", {
        reviewDecision: "APPROVED",
        latestOpinionatedReviews: { nodes: [review("APPROVED", "bob")], pageInfo: { hasNextPage: false } },
        labels: {
          nodes: [
            { name: "garden", color: "0e8a16" },
            { name: "needs water", color: "FBCA04" },
          ],
        },
      }),
    ],
    false,
  ),
  assigned: search(
    [
      pullRequest(40, FIRST_PAGE_TITLES[1], "2026-12-01T10:00:00Z", {
        statusCheckRollup: { state: "FAILURE" },
        reviewDecision: "CHANGES_REQUESTED",
        latestOpinionatedReviews: { nodes: [review("CHANGES_REQUESTED", "carol")], pageInfo: { hasNextPage: false } },
        assignees: { nodes: [{ login: "octocat" }] },
        labels: { nodes: [{ name: "bug", color: "b60205" }] },
      }),
    ],
    true,
    "as-1",
  ),
  review: search([], false),
  involved: search([], false),
});

const secondPage = inboxAnswer({
  assigned: search([pullRequest(39, SECOND_PAGE_TITLE, "2026-11-30T10:00:00Z", { assignees: { nodes: [{ login: "octocat" }] } })], false),
});

const PR_HEAD = "1111111111111111111111111111111111111111";
export const THREAD_COMMENT = "Could this say crimson rather than red?";
export const CHANGED_LINE = "crimson";

const linkedIssues = {
  data: {
    repository: {
      pullRequest: {
        closingIssuesReferences: {
          nodes: [{ number: 12, title: "Roses look pale", state: "OPEN", url: `${WEB}/issues/12`, repository: { nameWithOwner: REPOSITORY } }],
          pageInfo: { hasNextPage: false },
        },
      },
    },
  },
};

const connection = (nodes) => ({ nodes, pageInfo: { hasNextPage: false } });

const details = {
  data: {
    repository: {
      pullRequest: {
        number: 41,
        url: `${WEB}/pull/41`,
        title: FIRST_PAGE_TITLES[0],
        bodyText: "Waters the roses before the sun is up.",
        state: "OPEN",
        isDraft: false,
        headRefOid: PR_HEAD,
        headRefName: "dawn-watering",
        baseRefName: "main",
        mergeable: "MERGEABLE",
        reviewDecision: "APPROVED",
        statusCheckRollup: { state: "SUCCESS" },
        baseRef: { compare: { behindBy: 2 } },
        reviews: { nodes: [{ submittedAt: "2026-12-02T09:00:00Z", commit: { oid: PR_HEAD } }] },
        latestOpinionatedReviews: connection([review("APPROVED", "bob")]),
        reviewRequests: connection([]),
        reviewThreads: connection([
          {
            id: "T1",
            path: "roses.txt",
            line: 1,
            diffSide: "RIGHT",
            isResolved: false,
            isOutdated: false,
            comments: connection([{ bodyText: THREAD_COMMENT, url: `${WEB}/pull/41#r1`, author: { login: "bob" } }]),
          },
        ]),
      },
    },
  },
};

const restPull = {
  number: 41,
  html_url: `${WEB}/pull/41`,
  head: { ref: "dawn-watering", sha: PR_HEAD },
  base: { ref: "main", sha: "b".repeat(40) },
  changed_files: 1,
};

const changedFiles = [
  { sha: "c".repeat(40), filename: "roses.txt", status: "modified", additions: 1, deletions: 1, changes: 2, patch: "@@ -1 +1 @@\n-red\n+crimson" },
];

// The CI workflow's file: a manual trigger with three inputs.
const CI_YAML = `name: CI
on:
  push:
    branches: [main]
  workflow_dispatch:
    inputs:
      version:
        description: Version to check
        required: true
      channel:
        type: choice
        options: [stable, beta]
        default: beta
      dry-run:
        type: boolean
        default: true
jobs:
  test:
    runs-on: ubuntu-latest
    steps:
      - run: make test
`;

// The CI workflow at the failed run's commit: it calls a reusable workflow
// of the repository, and one of another repository that is not read.
export const REUSABLE_PATH = "./.github/workflows/build.yml";
export const REUSABLE_LINE = "description: Builds the garden";
const CI_AT_RUN = `name: CI
on: push
jobs:
  build:
    uses: ${REUSABLE_PATH}
  lint:
    uses: octo-org/shared/.github/workflows/lint.yml@main
`;
const BUILD_YAML = `on:
  workflow_call:
    ${REUSABLE_LINE}
jobs:
  build:
    runs-on: ubuntu-latest
    steps:
      - run: make
`;
const contentsAt = (path) => `api repos/${REPOSITORY}/contents/${path}?ref=${SHA} -H Accept: application/vnd.github.raw+json`;

// The closed inbox, filtered to the viewer's own pull requests: #38 merged
// (its merge commit comes from the repository's merged pull requests), #37
// closed unmerged.
export const MERGED_PR = 38;
export const MERGE_COMMIT = "5ca1ab1e00000000000000000000000000000038";
const closedPage = inboxAnswer({
  authored: search(
    [
      pullRequest(MERGED_PR, "Drip irrigation", "2026-11-29T10:00:00Z", { state: "MERGED", closedAt: "2026-11-29T10:00:00Z" }),
      pullRequest(37, "Plastic flamingos", "2026-11-28T10:00:00Z", { state: "CLOSED", closedAt: "2026-11-28T10:00:00Z" }),
    ],
    false,
  ),
  assigned: search([], false),
  review: search([], false),
  involved: search([], false),
});

const mergedNode = (number, title, head, mergeCommit) => ({
  number,
  url: `${WEB}/pull/${number}`,
  title,
  merged: true,
  mergedAt: "2026-11-29T10:00:00Z",
  createdAt: "2026-11-25T10:00:00Z",
  headRefName: "drip",
  headRefOid: head,
  baseRefName: "main",
  headRepository: { nameWithOwner: REPOSITORY },
  author: { login: "octocat" },
  mergeCommit: { oid: mergeCommit },
  commits: { nodes: [{ commit: { oid: head } }] },
});

const mergedMarkers = {
  data: {
    repository: {
      nameWithOwner: REPOSITORY,
      pullRequests: { nodes: [mergedNode(MERGED_PR, "Drip irrigation", "3".repeat(40), MERGE_COMMIT)], pageInfo: { hasNextPage: false, endCursor: null } },
    },
  },
};

// The pull requests merged in the chosen days: one page of the update search.
export const WINDOW_PR_TITLE = "Raised beds";
const mergedWithin = {
  data: {
    search: {
      nodes: [{ repository: { nameWithOwner: REPOSITORY }, ...mergedNode(36, WINDOW_PR_TITLE, "4".repeat(40), "6".repeat(40)) }],
      pageInfo: { hasNextPage: false, endCursor: null },
    },
  },
};

// How far the open pull requests lag behind main and their unresolved
// comments: #41 is 3 behind with two unresolved comments (a resolved thread
// does not count), #40's target branch is gone, #39 is up to date.
const threads = (...nodes) => ({ reviewThreads: { nodes, pageInfo: { hasNextPage: false } } });
const thread = (isResolved, totalCount) => ({ isResolved, comments: { totalCount } });
export const BEHIND = 3;
const firstComparisons = {
  data: {
    pr0: { ref: { compare: { behindBy: BEHIND } }, pullRequest: threads(thread(false, 2), thread(true, 5)) },
    pr1: { ref: null, pullRequest: threads() },
  },
};
const secondComparisons = { data: { pr0: { ref: { compare: { behindBy: 0 } }, pullRequest: threads() } } };

export const CREATE = `api --include -X POST repos/${REPOSITORY}/pulls --input -`;
export const DISPATCH = `api -X POST repos/${REPOSITORY}/actions/workflows/11/dispatches --input -`;

// The stand-in's answers, for gh_stand_in.mjs.
export const githubAnswers = [
  { args: `api repos/${REPOSITORY}`, out: json({ full_name: REPOSITORY, default_branch: "main" }) },
  { args: `workflow view 11 --yaml --repo ${REPOSITORY}`, out: CI_YAML },
  { args: `api repos/${REPOSITORY}/branches?per_page=100&page=1`, out: json([{ name: "main" }, { name: "autumn" }, { name: "dawn" }]) },
  // The new pull-request form: the open pull requests, none for dawn into main, and the creation.
  { args: `api repos/${REPOSITORY}/pulls?state=open&per_page=100&page=1`, out: "[]" },
  { args: `api repos/${REPOSITORY}/pulls?state=open&head=octo-org%3Adawn&base=main&per_page=100`, out: "[]" },
  {
    args: CREATE,
    out: `HTTP/2.0 201 Created\r\nContent-Type: application/json\r\n\r\n${JSON.stringify({
      number: 43,
      html_url: `${WEB}/pull/43`,
      state: "open",
      head: { ref: "dawn", repo: { full_name: REPOSITORY } },
      base: { ref: "main", repo: { full_name: REPOSITORY } },
    })}`,
  },
  { args: `api repos/${REPOSITORY}/tags?per_page=100&page=1`, out: json([{ name: "v1.0" }]) },
  { args: `api repos/${REPOSITORY}/environments?per_page=100&page=1`, out: json({ total_count: 0, environments: [] }) },
  { args: DISPATCH, out: "" },
  {
    args: `api repos/${REPOSITORY}/actions/workflows?per_page=100`,
    out: json({ total_count: 2, workflows: [workflow(11, "CI", "ci.yml"), workflow(12, "Release", "release.yml")] }),
  },
  { args: `api repos/${REPOSITORY}/actions/runs?per_page=100`, out: json({ total_count: runs.length, workflow_runs: runs }) },
  { args: `api repos/${REPOSITORY}/pulls?state=open&per_page=100`, out: "[]" },
  { args: `api repos/${REPOSITORY}/actions/runs/${FAILED_RUN}`, out: json(runs[1]) },
  {
    args: `api repos/${REPOSITORY}/actions/runs/${FAILED_RUN}/jobs?filter=latest&per_page=100&page=1`,
    out: json({
      total_count: 2,
      jobs: [
        job(7001, FAILED_RUN, "build", "completed", "success", [step(1, "Set up job", "success"), step(2, "Build", "success")]),
        job(FAILED_JOB, FAILED_RUN, "test", "completed", "failure", [step(1, "Set up job", "success"), step(2, "Run tests", "failure")]),
      ],
    }),
  },
  { args: `run view ${FAILED_RUN} --job ${FAILED_JOB} --log --repo ${REPOSITORY}`, out: longLog() },
  { args: `api --include -X POST repos/${REPOSITORY}/actions/runs/${FAILED_RUN}/rerun-failed-jobs`, out: "HTTP/2.0 201 Created\nContent-Length: 0\n\n" },
  { args: `api repos/${REPOSITORY}/actions/runs/${RUNNING_RUN}`, out: json(runs[2]) },
  {
    args: `api repos/${REPOSITORY}/actions/runs/${RUNNING_RUN}/jobs?filter=latest&per_page=100&page=1`,
    out: json({
      total_count: 1,
      jobs: [job(7003, RUNNING_RUN, "package", "in_progress", null, [step(1, "Set up job", "success"), step(2, "Package", null, "in_progress")])],
    }),
  },
  { args: `api --include -X POST repos/${REPOSITORY}/actions/runs/${RUNNING_RUN}/cancel`, out: "HTTP/2.0 202 Accepted\n\n{}" },
  // The failed run's workflow file and the reusable workflow it calls.
  { args: contentsAt(".github/workflows/ci.yml"), out: CI_AT_RUN },
  { args: contentsAt(".github/workflows/build.yml"), out: BUILD_YAML },
  // The comparisons of the inbox's open pull requests, page by page; asked before
  // #41's details, whose query also names pullRequest(number: 41).
  { glob: "'api graphql -f query=query { pr0: '*'pullRequest(number: 41)'*'pr1: '*'pullRequest(number: 40)'*", out: JSON.stringify(firstComparisons) },
  { glob: "'api graphql -f query=query { pr0: '*'pullRequest(number: 39)'*", out: JSON.stringify(secondComparisons) },
  // Merged pull requests: the repository's markers, and those merged in a window.
  { glob: "'api graphql -f query='*'pullRequests(states: MERGED'*", out: JSON.stringify(mergedMarkers) },
  { glob: "'api graphql -f query='*'is:pr is:merged merged:'*", out: JSON.stringify(mergedWithin) },
  // Pull request #41: the issue it closes, its details and its one changed file.
  { glob: "'api graphql -f query='*'closingIssuesReferences(first: 25'*", out: JSON.stringify(linkedIssues) },
  { glob: "'api graphql -f query='*'pullRequest(number: 41'*", out: JSON.stringify(details) },
  { args: `api repos/${REPOSITORY}/pulls/41`, out: json(restPull) },
  { args: `api repos/${REPOSITORY}/pulls/41/files?per_page=100&page=1`, out: json(changedFiles) },
  // The inbox: the closed list; the first open page asks every role search, the next only those with more.
  { glob: "'api graphql -f query='*'is:pr is:closed '*", out: JSON.stringify(closedPage) },
  { glob: "'api graphql -f query='*'authored: search'*", out: JSON.stringify(firstPage) },
  { glob: "'api graphql -f query='*", out: JSON.stringify(secondPage) },
];
