// The JSON records the native side answers with, as the interface reads them.

export type HeadState =
  | { kind: "branch"; name: string; commit: string | null }
  | { kind: "detached"; commit: string }
  | { kind: "unborn"; name: string };

export type RepositoryState =
  | "clean"
  | "conflict"
  | "merge"
  | "rebase"
  | "cherryPick"
  | "revert"
  | "bisect";

export interface RemoteSummary {
  name: string;
  fetchUrl: string | null;
  pushUrl: string | null;
}

export interface RepositorySummary {
  name: string;
  path: string;
  worktreePath: string | null;
  gitDirectory: string;
  gitCommonDirectory: string;
  head: HeadState;
  branches: number;
  tags: number;
  isBare: boolean;
  repositoryState: RepositoryState;
  remotes: RemoteSummary[];
}

export interface RecentRepository {
  path: string;
  name: string;
  available: boolean;
  repository: RepositorySummary | null;
}

// A saved tab whose repository is there but could not be read, with why.
export interface UnreadableRepository {
  path: string;
  name: string;
  reason: string;
}

export interface BootstrapPayload {
  contractVersion: number;
  currentRepository: RepositorySummary | null;
  openRepositories: RepositorySummary[];
  recentRepositories: RecentRepository[];
  unreadableRepositories: UnreadableRepository[];
}

export interface OpenRepositoryPayload {
  contractVersion: number;
  currentRepository: RepositorySummary;
  recentRepositories: RecentRepository[];
  // Settings of the repository's own that reach outside it, said on opening.
  notices?: string[];
}

export interface WorktreeSummary {
  path: string;
  name: string;
  head: string | null;
  branch: string | null;
  sourceBranch: string | null;
  bare: boolean;
  detached: boolean;
  prunable: boolean;
  stale: boolean;
}

export interface CloneRepositoryResult {
  contractVersion: number;
  repository: RepositorySummary;
  output: string;
}

// References and the reference filter.

export type ReferenceKind = "branch" | "remote" | "tag";

export interface RepositoryReference {
  fullName: string;
  displayName: string;
  kind: ReferenceKind;
  target: string;
  peeledTarget: string | null;
  upstream: string | null;
  ahead: number;
  behind: number;
  local: boolean;
  remoteNames: string[];
  tagCreatedAt: number | null;
  tagAuthorName: string | null;
  tagAuthorEmail: string | null;
  headAuthoredAt: number | null;
  headAuthorName: string | null;
  headAuthorEmail: string | null;
}

export interface ReferenceFilterTerm {
  raw: string;
  negated: boolean;
  focused: boolean;
  selector: ReferenceKind | null;
  // Present only for `at:` terms.
  location?: string;
  pattern: string;
  mode: "substring" | "regex";
}

export interface ReferenceFilterDiagnostic {
  level: "error";
  token: string;
  message: string;
}

export interface ReferenceQueryResponse {
  contractVersion: number;
  query: string;
  totalReferences: number;
  matchedReferences: number;
  localBranchNames: string[];
  references: RepositoryReference[];
  parsedTerms: ReferenceFilterTerm[];
  diagnostics: ReferenceFilterDiagnostic[];
}

// History pages.

export interface CommitReferenceLabel {
  kind: ReferenceKind;
  name: string;
  local: boolean;
  remoteNames: string[];
  upstream: string | null;
  ahead: number;
  behind: number;
}

export interface CommitSummary {
  id: string;
  shortId: string;
  subject: string;
  body: string;
  authorName: string;
  authorEmail: string;
  authoredAt: number;
  parents: string[];
  references: CommitReferenceLabel[];
  lane: number;
  parentLanes: number[];
  passingLanes: number[];
  laneCount: number;
  // Null while they are still being read: they follow the page as the
  // line-counts event.
  additions: number | null;
  deletions: number | null;
}

// Line counts that followed their page (the line-counts event's entries).
export interface CommitLineCounts {
  id: string;
  additions: number;
  deletions: number;
}

export interface CommitHistoryPage {
  contractVersion: number;
  generation: number;
  repository: RepositorySummary;
  commits: CommitSummary[];
  nextCursor: string | null;
  // The tags the listing walks beyond its own roots, once a commit only they
  // reach was opened; absent when none.
  tagRoots?: string[];
}

export interface CommitSearchPayload {
  contractVersion: number;
  generation: number;
  repository: RepositorySummary;
  matches: string[];
}

// Commit details, patches and blame.

export interface ChangedFile {
  path: string;
  // The name's bytes (base64) when it is not valid UTF-8, as in
  // WorkingTreeEntry; the patch commands are sent `{ bytes }` instead.
  pathBytes: string | null;
  oldPath: string | null;
  oldPathBytes: string | null;
  status: string;
  additions: number | null;
  deletions: number | null;
  binary: boolean;
  submodule: boolean;
  oldMode: string;
  newMode: string;
  modeChanged: boolean;
}

export interface CommitSignature {
  status: string;
  signer: string | null;
  key: string | null;
}

export interface CommitDetails {
  id: string;
  shortId: string;
  parents: string[];
  comparedParent: string | null;
  authorName: string;
  authorEmail: string;
  authoredAt: number;
  committerName: string;
  committerEmail: string;
  committedAt: number;
  subject: string;
  body: string;
  notes: string | null;
  signature: CommitSignature;
  files: ChangedFile[];
  additions: number;
  deletions: number;
}

export interface CommitDetailsPayload {
  contractVersion: number;
  generation: number;
  commit: CommitDetails;
}

export type PatchLineKind = "metadata" | "hunk" | "context" | "addition" | "deletion" | "noNewline";
export type PatchLineEnding = "lf" | "crLf" | "none";
export type PatchWhitespace = "show" | "ignoreChanges" | "ignoreAll";

export interface PatchLine {
  kind: PatchLineKind;
  content: string;
  oldLine: number | null;
  newLine: number | null;
  lineEnding: PatchLineEnding;
}

export interface LineBlame {
  line: number;
  originalLine: number;
  commit: string;
  authorName: string;
  authoredAt: number;
  subject: string;
}

export interface CommitFilePatch {
  commit: string;
  parent: string | null;
  path: string;
  oldPath: string | null;
  binary: boolean;
  truncated: boolean;
  byteCount: number;
  lines: PatchLine[];
  lineBlame: LineBlame[];
  oldContent: string | null;
  newContent: string | null;
  contentTruncated: boolean;
  /** What the patch lacks (a program of the repository's it was shown without); absent when nothing. */
  notes?: string[];
  /** Set when the diff is binary only because a side is too large to compare: each side's size in bytes (null: no such side). */
  tooLarge?: { oldSize: number | null; newSize: number | null };
}

export interface CommitFilePatchPayload {
  contractVersion: number;
  generation: number;
  patch: CommitFilePatch;
}

export interface LineBlamePayload {
  contractVersion: number;
  generation: number;
  revision: string;
  path: string;
  lines: LineBlame[];
}

// The image preview keeps its native key spelling. `mime_type` may be
// "image/svg+xml": an SVG is shown only through <img> (from an object URL),
// never placed into the page as markup, so its scripts never run.
export interface WorktreeImagePreview {
  mime_type: string;
  bytes: number[];
}

// The Git operation log.

export interface GitOperationLogEntry {
  id: number;
  repositoryPath: string;
  command: string;
  succeeded: boolean;
  output: string;
  finishedAt: number;
  automatic: boolean;
  completed: boolean;
}

// Desktop.

export interface IdeApplication {
  name: string;
  path: string;
  // Left out when empty.
  aliases?: string[];
}

// The working tree.

export interface WorkingTreeEntry {
  path: string;
  // The name's bytes (base64) when it is not valid UTF-8: `path` then only
  // reads like it, and commands are sent `{ bytes: pathBytes }` instead.
  pathBytes: string | null;
  oldPath: string | null;
  indexStatus: string | null;
  worktreeStatus: string | null;
  staged: boolean;
  unstaged: boolean;
  untracked: boolean;
  conflicted: boolean;
  ignored: boolean;
  submodule: boolean;
  stagedAdditions: number | null;
  stagedDeletions: number | null;
  unstagedAdditions: number | null;
  unstagedDeletions: number | null;
}

// A file path as commands take it: the text, or the bytes of a name that
// is not valid UTF-8.
export type FilePathArgument = string | { bytes: string };

export interface WorkingTreeStatusPayload {
  contractVersion: number;
  generation: number;
  repository: RepositorySummary;
  entries: WorkingTreeEntry[];
  // Changed files compared as they lie on disk: the repository names its own
  // clean filter for them, which automatic reads do not run.
  withoutCleanFilter?: string[];
  // What the answer depends on: the same text, nothing new to show.
  fingerprint?: string;
  unchanged?: false;
}

// The status answer when the page already holds the one with this fingerprint.
export interface UnchangedWorkingTreeStatus {
  contractVersion: number;
  generation: number;
  fingerprint: string;
  unchanged: true;
}

export type WorkingTreeStatusAnswer = WorkingTreeStatusPayload | UnchangedWorkingTreeStatus;

export type RepositoryFileState = "clean" | "modified" | "added" | "ignored" | "deleted";

export interface RepositoryFileEntry {
  path: string;
  state: RepositoryFileState;
}

export interface RepositoryFileTreePayload {
  contractVersion: number;
  generation: number;
  repository: RepositorySummary;
  entries: RepositoryFileEntry[];
}

export type WorkingTreeHunkAction = "stage" | "unstage" | "discard";

// A diff line as line staging finds it again.
export interface WorkingTreePatchLineSelection {
  kind: PatchLineKind;
  content: string;
  oldLine: number | null;
  newLine: number | null;
}

// A line addressed by its new-side number, for the inline line edits.
export interface WorkingTreeEditableLineSelection {
  kind: PatchLineKind;
  newLine: number | null;
  content: string;
}

export type LineMovePlacement = "before" | "after";

export type ConflictResolutionState =
  | "inline"
  | "chooseCurrentOrRemove"
  | "chooseIncomingOrRemove"
  | "readyToStage"
  | "manual"
  | "external";

export interface ConflictBlock {
  index: number;
  startLine: number;
  endLine: number;
  currentLabel: string;
  baseLabel: string | null;
  incomingLabel: string;
  current: string;
  base: string | null;
  incoming: string;
}

export interface ConflictResolutionPayload {
  contractVersion: number;
  path: string;
  resolutionState: ConflictResolutionState;
  resolutionReason: string | null;
  currentLabel: string;
  incomingLabel: string;
  base: string | null;
  current: string | null;
  incoming: string | null;
  worktree: string;
  conflicts: ConflictBlock[];
}

export type ConflictResolutionChoice = "current" | "incoming" | "custom";

export interface CommitWorkingTreePayload {
  contractVersion: number;
  commit: string;
  output: string;
}

export interface CommitOptions {
  amend: boolean;
  sign: boolean;
  skipHooks: boolean;
}

// What Undo and Redo would run next: each top entry's message, or the
// refusal of a barrier on top of the undo stack.
export interface UndoSteps {
  contractVersion: number;
  undo: string | null;
  redo: string | null;
  undoBarrier: string | null;
}

export interface UndoActionResult {
  contractVersion: number;
  repository: RepositorySummary;
  message: string;
}

// The updater (answers of the window's "shell:update_…" requests).
export type UpdateCheckSource = "manual" | "periodic" | "startup" | "install";

export interface UpdateCheckAnswer {
  status: "notConfigured" | "current" | "available" | "failed";
  currentVersion: string;
  version: string | null;
  notes: string | null;
  packageUrl: string | null;
  reason: string | null;
}

export interface UpdateInstallAnswer {
  version: string;
  relaunchReady: boolean;
}

export interface UpdaterState {
  currentVersion: string;
  updatesConfigured: boolean;
  serviceConfigured: boolean;
  usagePings: boolean;
}
