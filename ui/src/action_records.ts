// The JSON records of the repository-changing actions: the plans the native
// side answers before an action runs, and the answers of the actions.

import type { ChangedFile, RepositorySummary, WorktreeSummary } from "./records";

// Commits that arrive or leave, oldest or newest first as each plan says.
export interface PlanCommit {
  id: string;
  subject: string;
}

// Answers of the actions.

export interface RepositoryAnswer {
  contractVersion: number;
  repository: RepositorySummary;
}

// An automatic stash that was not restored: its restore stopped (conflicts),
// or another stash was stored above it while the move ran, so the move left
// it alone. Either way it stays listed.
export interface KeptStash {
  reference: string;
  message: string;
  commit: string;
  anotherStashStored?: boolean;
}

export interface ActionResult extends RepositoryAnswer {
  output: string;
  // Set by a pull whose automatic stash could not be restored.
  keptStash?: KeptStash | null;
}

export interface HistoryActionResult extends ActionResult {
  commit: string;
}

export interface BranchCheckoutResult extends ActionResult {
  stashed: boolean;
}

// Branches and tags.

export type BranchRelationship =
  | "localOnly"
  | "remoteOnly"
  | "upToDate"
  | "fastForward"
  | "localAhead"
  | "diverged";

export type BranchCheckoutMode = "checkout" | "trackRemote" | "fastForward" | "resetToRemote";

export interface BranchCheckoutPlan {
  contractVersion: number;
  checkedOutWorktree: WorktreeSummary | null;
  branch: string;
  remote: string | null;
  relationship: BranchRelationship;
  localAhead: number;
  remoteAhead: number;
  // The local changes the automatic stash carries over, and those the switch
  // also changes.
  carriedPaths: string[];
  touchedPaths: string[];
}

export interface BranchDeletePlan {
  contractVersion: number;
  branch: string;
  target: string;
  current: boolean;
  mergedIntoHead: boolean;
  uniqueCommits: number;
  worktree: WorktreeSummary | null;
  deletionPath: string;
}

export interface BranchUpstream {
  contractVersion: number;
  branch: string;
  target: string;
  upstream: string | null;
  suggestedUpstream: string | null;
  remoteBranches: string[];
}

export interface BranchUpstreamResetPlan {
  contractVersion: number;
  branch: string;
  upstream: string;
  head: string;
  target: string;
  current: boolean;
  localAhead: number;
  remoteAhead: number;
}

export interface TagShorthandResolution {
  contractVersion: number;
  input: string;
  resolved: string;
  changed: boolean;
}

// Merges.

export type MergePlanKind = "alreadyUpToDate" | "fastForward" | "mergeCommit" | "conflict";
export type MergeMode = "default" | "intoWorkingTree" | "noFastForward" | "rebaseAndMerge" | "squashMerge";

export interface MergePlan {
  contractVersion: number;
  target: string;
  targetName: string;
  head: string;
  mergeBase: string;
  subject: string;
  kind: MergePlanKind;
  commits: PlanCommit[];
  files: ChangedFile[];
  additions: number;
  deletions: number;
  dirtyPaths: string[];
}

export interface MergeResult extends ActionResult {
  commit: string;
}

// Remotes.

export interface PullPlan {
  contractVersion: number;
  branch: string;
  remote: string;
  remoteBranch: string;
  upstream: string;
  head: string;
  upstreamTarget: string | null;
  localAhead: number;
  remoteAhead: number;
  dirtyPaths: string[];
  // The local changes the pull also changes.
  touchedPaths: string[];
}

export type PushMode = "normal" | "forceWithLease";

export interface PushPlan {
  contractVersion: number;
  branch: string;
  remote: string;
  remoteBranch: string;
  upstream: string | null;
  head: string;
  upstreamTarget: string | null;
  localAhead: number;
  remoteAhead: number;
  willSetUpstream: boolean;
  forceWithLeaseAvailable: boolean;
  // What a push with lease takes off the remote branch, oldest first.
  remoteCommits: PlanCommit[];
}

export interface StackPushBranch {
  branch: string;
  head: string;
  remoteTarget: string;
}

export interface StackPushPlan {
  contractVersion: number;
  branch: string;
  remote: string;
  pushUrl: string;
  rootBranch: string;
  rootTarget: string;
  branches: StackPushBranch[];
}

export interface TagPushTarget {
  name: string;
  object: string;
}

export interface TagsOnCommitPlan {
  contractVersion: number;
  commit: string;
  tags: TagPushTarget[];
}

// The tags of the last hour that a remote lacks, each with the object pushed.
export interface ScopedTagPushPlan {
  contractVersion: number;
  remote: string;
  tags: TagPushTarget[];
}

export interface TagsOnCommitPushResult extends ActionResult {
  pushedTags: number;
  skippedTags: number;
}

// History actions.

export type ResetMode = "soft" | "mixed" | "hard";

export interface ResetPlan {
  contractVersion: number;
  target: string;
  head: string;
  subject: string;
  commits: PlanCommit[];
  files: ChangedFile[];
  additions: number;
  deletions: number;
  dirtyPaths: string[];
  // Untracked files that every mode leaves in place.
  keptUntrackedPaths: string[];
  targetReachableFromHead: boolean;
  recoveryCommand: string;
}

export interface FastForwardPlan {
  contractVersion: number;
  target: string;
  head: string;
  branch: string;
  subject: string;
  commits: PlanCommit[];
  files: ChangedFile[];
  additions: number;
  deletions: number;
  dirtyPaths: string[];
  fastForwardPossible: boolean;
}

interface PickPlanFields {
  contractVersion: number;
  commit: string;
  head: string;
  subject: string;
  parents: string[];
  mainline: number | null;
  files: ChangedFile[];
  additions: number;
  deletions: number;
  dirtyPaths: string[];
}

export interface CommitReorderSession {
  contractVersion: number;
  branch: string;
  startTip: string;
  safetyRef: string;
}

export interface CherryPickPlan extends PickPlanFields {
  alreadyReachable: boolean;
}

export interface RevertPlan extends PickPlanFields {
  reachableFromHead: boolean;
}

export interface CherryPickSelectionPlan {
  contractVersion: number;
  head: string;
  commits: CherryPickPlan[];
}

export type RebasePlanKind = "alreadyUpToDate" | "fastForward" | "rebase";

export interface RebasePlan {
  contractVersion: number;
  target: string;
  targetName: string;
  head: string;
  mergeBase: string;
  subject: string;
  kind: RebasePlanKind;
  commits: PlanCommit[];
  files: ChangedFile[];
  additions: number;
  deletions: number;
  dirtyPaths: string[];
}

// Rewrites.

export interface DropCommitPlan {
  contractVersion: number;
  commit: string;
  subject: string;
  head: string;
  base: string;
  commits: PlanCommit[];
  dirtyPaths: string[];
}

export type CommitReorderPlacement = "before" | "after";

export interface CommitReorderPlan {
  contractVersion: number;
  source: string;
  target: string;
  head: string;
  base: string;
  commits: PlanCommit[];
  dirtyPaths: string[];
}

export type InteractiveRebaseAction = "fixup" | "edit";

export interface InteractiveRebaseActionPlan {
  contractVersion: number;
  action: InteractiveRebaseAction;
  selected: string[];
  head: string;
  base: string;
  commits: PlanCommit[];
  dirtyPaths: string[];
}

export interface InteractiveRebaseBaseCandidate {
  name: string;
  commit: string;
  commitCount: number;
}

export interface InteractiveRebaseTodoPlan {
  contractVersion: number;
  head: string;
  base: string;
  baseCandidates: InteractiveRebaseBaseCandidate[];
  commits: PlanCommit[];
  dirtyPaths: string[];
}

export type TodoAction = "pick" | "reword" | "edit" | "squash" | "fixup" | "drop";

export interface TodoItem {
  commit: string;
  action: TodoAction;
  message: string | null;
}

export interface CommitMessageEditPlan {
  contractVersion: number;
  commit: string;
  head: string;
  subject: string;
  body: string;
  remoteRefs: string[];
}

// Stashes, recovery and reflogs.

export interface StashEntry {
  reference: string;
  commit: string;
  baseCommit: string | null;
  graphBaseCommit: string | null;
  message: string;
  createdAt: number;
}

export interface OperationRecoveryCommit {
  id: string;
  shortId: string;
  authorName: string;
  authorEmail: string;
  authoredAt: number;
  subject: string;
}

export type RecoverableState = "conflict" | "merge" | "rebase" | "cherryPick" | "revert";
export type RecoveryAction = "continue" | "skip" | "abort";

export interface OperationRecoveryPlan {
  contractVersion: number;
  state: RecoverableState;
  conflictedPaths: string[];
  rerereEnabled: boolean;
  rerereAutoupdate: boolean;
  mergeDrivers: { path: string; name: string }[];
  commits: OperationRecoveryCommit[];
  canContinue: boolean;
  canSkip: boolean;
  canAbort: boolean;
  continueCommand: string | null;
  skipCommand: string | null;
  abortCommand: string | null;
  safetyRef: string | null;
  originalHead: string | null;
}

export interface ReflogEntry {
  selector: string;
  commit: string;
  shortCommit: string;
  message: string;
  createdAt: number;
  subject: string;
}
