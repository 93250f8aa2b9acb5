// Typed wrappers for the GitHub commands: workflow runs and their jobs,
// logs and workflow files, the run-workflow form, the pull-request inbox,
// one pull request's details and files, how far pull requests lag behind
// their targets, merged pull requests, and pull-request creation. They go
// through the one low-level bridge of invoke.ts.

import { invoke, invokeLatest } from "./invoke";
import type { OpenRepositoryPayload, PatchLine } from "../records";

// The repository on GitHub: its workflows with their recent runs and its open
// pull requests, read through the GitHub CLI.
export interface HostingWorkflowRun {
  id: number;
  runAttempt: number | null;
  workflowId: number;
  event: string;
  status: string;
  conclusion: string | null;
  branch: string;
  createdAt: string;
  startedAt: string | null;
  updatedAt: string;
  url: string;
}

export interface HostingWorkflow {
  id: number;
  name: string;
  path: string;
  state: string;
  url: string;
  runs: HostingWorkflowRun[];
}

export interface HostingPullRequest {
  provider: "github";
  number: number;
  title: string;
  state: string;
  draft: boolean;
  author: string;
  branch: string;
  targetBranchName: string;
  headSha: string;
  createdAt: string;
  url: string;
}

export interface HostingRepositorySnapshot {
  provider: "github";
  repository: string;
  workflows: HostingWorkflow[];
  pullRequests: HostingPullRequest[];
}

export const hosting = {
  githubCliAvailable: () => invoke<boolean>("github_cli_available"),
  repository: (slot: string, repository: string) =>
    invokeLatest<HostingRepositorySnapshot>(slot, "query_hosting_repository", { provider: "github", repository }),
};

export interface HostingRunStep {
  name: string;
  number: number;
  status: string;
  conclusion: string | null;
  startedAt: string | null;
  completedAt: string | null;
}

export interface HostingRunJob {
  id: number;
  name: string;
  status: string;
  conclusion: string | null;
  startedAt: string | null;
  completedAt: string | null;
  url: string | null;
  steps: HostingRunStep[];
}

export interface HostingRunDetails {
  run: HostingWorkflowRun;
  jobs: HostingRunJob[];
  jobsComplete: boolean;
  workflowSource: string | null;
  reusableWorkflowSources: Record<string, string>;
}

export interface HostingRunLog {
  text: string;
  truncated: boolean;
}

export type RerunMode = "all" | "failed";

export interface WorkflowDispatchRef {
  name: string;
  kind: "branch" | "tag";
}

export interface WorkflowDispatchDefinition {
  defaultBranch: string;
  workflowYaml: string;
  references: WorkflowDispatchRef[];
  referencesComplete: boolean;
}

export interface WorkflowDispatchTags {
  references: WorkflowDispatchRef[];
  referencesComplete: boolean;
}

export interface WorkflowEnvironments {
  names: string[];
  complete: boolean;
}

export type WorkflowInputValue = string | number | boolean;

export interface HostingPrReviewer {
  name: string;
  verdict: string;
}

export interface HostingPrLabel {
  name: string;
  color: string;
}

export interface HostingInboxPullRequest {
  repository: string;
  number: number;
  title: string;
  bodyText: string;
  url: string;
  state: string;
  draft: boolean;
  author: string;
  createdAt: string;
  updatedAt: string;
  closedAt: string | null;
  additions: number;
  deletions: number;
  checks: string | null;
  mergeable: string;
  baseRefName: string;
  headSha: string;
  reviewDecision: string | null;
  approvalCount: number | null;
  changesRequestedCount: number | null;
  reviewers: HostingPrReviewer[];
  reviewersComplete: boolean;
  linkedIssueCount: number | null;
  updatedSinceReview: boolean | null;
  lastReviewAt: string | null;
  lastReviewVerdict: string | null;
  labels: HostingPrLabel[];
  assignees: string[];
  assignedToViewer: boolean;
  reviewRequestedFromViewer: boolean;
  createdByViewer: boolean;
  involvedViewer: boolean;
}

export interface HostingPullRequestInboxPage {
  viewer: string;
  organizations: string[];
  pullRequests: HostingInboxPullRequest[];
  hasNextPage: boolean;
  endCursor: string | null;
}

export interface InboxRequest {
  after: string | null;
  organization: string | null;
  closed: boolean;
  search: string | null;
  authors: string[];
  repository: string | null;
}

export interface PrComment {
  author: string;
  body: string;
  url: string;
}

export interface PrThread {
  id: string;
  path: string;
  line: number | null;
  outdated: boolean;
  side: string;
  comments: PrComment[];
  complete: boolean;
}

export interface PrDetails {
  title: string;
  body: string;
  headSha: string;
  headBranch: string;
  baseBranch: string;
  state: string;
  draft: boolean;
  checks: string | null;
  mergeable: string;
  reviewDecision: string | null;
  updatedSinceReview: boolean | null;
  lastReviewAt: string | null;
  behindBy: number | null;
  reviewers: HostingPrReviewer[];
  reviewersComplete: boolean;
  threads: PrThread[];
  threadsComplete: boolean;
}

export interface PrFile {
  path: string;
  oldPath: string | null;
  status: string;
  additions: number;
  deletions: number;
  patch: PatchLine[];
  patchAvailable: boolean;
  patchComplete: boolean;
  unavailableReason: string | null;
}

export interface PrFiles {
  headSha: string;
  baseSha: string;
  files: PrFile[];
  totalCount: number;
  complete: boolean;
}

export interface PullRequestCreationOptions {
  defaultBranch: string;
  branches: string[];
  branchesComplete: boolean;
  openPullRequests: HostingPullRequest[];
  pullRequestsComplete: boolean;
}

export interface PullRequestCreationInput {
  head: string;
  base: string;
  title: string;
  body: string;
  draft: boolean;
}

export interface PullRequestCreationResult {
  number: number | null;
  url: string;
  created: boolean;
  verified: boolean;
}

export interface LinkedTicket {
  provider: "github";
  key: string;
  title: string;
  state: string;
  url: string;
}

export interface LinkedTickets {
  tickets: LinkedTicket[];
  complete: boolean;
}

export interface HostingPrComparisonRequest {
  repository: string;
  number: number;
  baseRefName: string;
  headSha: string;
}

export interface HostingPrComparison {
  repository: string;
  number: number;
  behindBy: number | null;
  unresolvedCommentCount: number | null;
}

export interface MergedPrMetadata {
  sha: string;
  mergedAt: string;
  sourceRepository: string | null;
  repository: string;
}

export interface MergedPullRequest extends HostingPullRequest {
  merged: MergedPrMetadata;
}

export interface MergedPullRequestsPage {
  pullRequests: MergedPullRequest[];
  complete: boolean;
  nextCursor: string | null;
  recordsComplete: boolean;
}

// A window of merge times, both ends UTC timestamps (YYYY-MM-DDTHH:MM:SSZ),
// and the cursor of the page it continues from.
export interface MergedWindowRequest {
  since: string;
  until: string;
  cursor: string | null;
}

const GITHUB = "github";

export const workflowRuns = {
  // With `includeWorkflowSource` the answer also holds the run's workflow
  // file and the local reusable workflows it calls.
  details: (slot: string, repository: string, runId: number, includeWorkflowSource: boolean) =>
    invokeLatest<HostingRunDetails>(slot, "query_hosting_run_details", {
      provider: GITHUB,
      repository,
      runId,
      includeWorkflowSource,
    }),
  jobLog: (slot: string, repository: string, runId: number, jobId: number) =>
    invokeLatest<HostingRunLog>(slot, "query_hosting_job_log", { provider: GITHUB, repository, runId, jobId }),
  rerun: (repository: string, runId: number, mode: RerunMode) =>
    invoke<null>("rerun_hosting_workflow_run", { repository, runId, mode }),
  cancel: (repository: string, runId: number) => invoke<null>("cancel_hosting_workflow_run", { repository, runId }),
};

export const workflowDispatch = {
  // `reference` is a full ref name (refs/heads/… or refs/tags/…), null for the default branch.
  definition: (slot: string, repository: string, workflowId: number, reference: string | null) =>
    invokeLatest<WorkflowDispatchDefinition>(slot, "query_workflow_dispatch_definition", {
      repository,
      workflowId,
      reference,
    }),
  tags: (repository: string) => invoke<WorkflowDispatchTags>("query_workflow_dispatch_tags", { repository }),
  environments: (repository: string) => invoke<WorkflowEnvironments>("query_workflow_environments", { repository }),
  // Answers the new run's web address when GitHub gave one.
  dispatch: (repository: string, workflowId: number, reference: string, inputs: Record<string, WorkflowInputValue>) =>
    invoke<string | null>("dispatch_hosting_workflow", { repository, workflowId, reference, inputs }),
};

export const pullRequests = {
  inbox: (slot: string, request: InboxRequest) =>
    invokeLatest<HostingPullRequestInboxPage>(slot, "query_hosting_pull_requests", { ...request }),
  details: (slot: string, repository: string, number: number, headSha: string) =>
    invokeLatest<PrDetails>(slot, "query_hosting_pr_details", { repository, number, headSha }),
  files: (slot: string, repository: string, number: number, headSha: string) =>
    invokeLatest<PrFiles>(slot, "query_hosting_pr_files", { repository, number, headSha }),
  // At most 25 pull requests at once; element i answers request i.
  comparisons: (requests: HostingPrComparisonRequest[]) =>
    invoke<HostingPrComparison[]>("query_hosting_pr_comparisons", { requests }),
  linkedTickets: (slot: string, repository: string, number: number) =>
    invokeLatest<LinkedTickets>(slot, "query_hosting_linked_tickets", { repository, number }),
  checkOutInWorktree: (request: {
    path: string;
    repository: string;
    number: number;
    headSha: string;
    parent: string;
    directoryName: string;
    newBranch: string | null;
  }) => invoke<OpenRepositoryPayload>("create_hosting_pr_worktree", request),
  creationOptions: (repository: string) =>
    invoke<PullRequestCreationOptions>("query_pull_request_creation_options", { provider: GITHUB, repository }),
  create: (repository: string, input: PullRequestCreationInput) =>
    invoke<PullRequestCreationResult>("create_hosting_pull_request", { provider: GITHUB, repository, input }),
};

export const mergedPullRequests = {
  // The repository's most recently updated merged pull requests (up to 300).
  markers: (repository: string) => invoke<MergedPullRequestsPage>("query_merged_pull_requests", { repository }),
  // One page (up to 50) of those merged within the window.
  mergedWithin: (slot: string, repository: string, request: MergedWindowRequest) =>
    invokeLatest<MergedPullRequestsPage>(slot, "query_merged_pull_requests", { repository, ...request }),
};
