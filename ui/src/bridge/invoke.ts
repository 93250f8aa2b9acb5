// The one module that talks to the native side.
//
// `invoke(name, args)` sends a named command and resolves with its JSON answer,
// or rejects with the failure's message text (a string). `listen(name, cb)`
// receives the events the native side pushes. Commands that change a
// repository run one at a time per repository path, in the order they were
// asked for. `invokeLatest` drops answers that a newer request of the same
// slot has superseded; `invokeGeneration` does the same for the commands that
// take a `generation` number and echo it in their answer.

import type {
  ActionResult,
  BranchCheckoutMode,
  BranchCheckoutPlan,
  BranchCheckoutResult,
  BranchDeletePlan,
  BranchUpstream,
  BranchUpstreamResetPlan,
  CherryPickPlan,
  CherryPickSelectionPlan,
  CommitMessageEditPlan,
  CommitReorderPlacement,
  CommitReorderPlan,
  CommitReorderSession,
  DropCommitPlan,
  FastForwardPlan,
  HistoryActionResult,
  InteractiveRebaseAction,
  InteractiveRebaseActionPlan,
  InteractiveRebaseTodoPlan,
  MergeMode,
  MergePlan,
  MergeResult,
  OperationRecoveryPlan,
  PullPlan,
  PushMode,
  PushPlan,
  RebasePlan,
  RecoverableState,
  RecoveryAction,
  ReflogEntry,
  ResetMode,
  ResetPlan,
  RevertPlan,
  StackPushPlan,
  StashEntry,
  TagShorthandResolution,
  TagsOnCommitPlan,
  ScopedTagPushPlan,
  TagsOnCommitPushResult,
  TodoItem,
} from "../action_records";
import type {
  BootstrapPayload,
  ChangedFile,
  CloneRepositoryResult,
  CommitDetailsPayload,
  CommitFilePatchPayload,
  CommitHistoryPage,
  CommitOptions,
  CommitSearchPayload,
  CommitWorkingTreePayload,
  ConflictResolutionChoice,
  ConflictResolutionPayload,
  FilePathArgument,
  GitOperationLogEntry,
  IdeApplication,
  LineBlamePayload,
  LineMovePlacement,
  OpenRepositoryPayload,
  PatchWhitespace,
  RecentRepository,
  ReferenceQueryResponse,
  RepositorySummary,
  RepositoryFileTreePayload,
  UndoActionResult,
  UndoSteps,
  UpdateCheckAnswer,
  UpdateCheckSource,
  UpdateInstallAnswer,
  UpdaterState,
  WorkingTreeEditableLineSelection,
  WorkingTreeHunkAction,
  WorkingTreePatchLineSelection,
  WorkingTreeStatusPayload,
  WorktreeImagePreview,
  WorktreeSummary,
} from "../records";

export type Arguments = Record<string, unknown>;

// What the native side offers the page: a message channel whose answers come
// back as promises.
export interface NativeChannel {
  postMessage(message: { name: string; args: Arguments; token?: string }): Promise<unknown>;
}

export type Listener = (payload: unknown) => void;

export type Latest<T> = { stale: true } | { stale: false; value: T };

export const BRIDGE_UNAVAILABLE = "the native bridge is not available";

// Commands that change a repository, keyed by their `path` argument. Each
// wrapper for such a command adds its name here.
export const REPOSITORY_CHANGING_COMMANDS: ReadonlySet<string> = new Set([
  "add_remote",
  "add_working_tree_path_to_gitignore",
  "apply_conflict_resolution",
  "apply_stash",
  "apply_working_tree_hunk",
  "apply_working_tree_line",
  "begin_commit_reorder_session",
  "change_branch_upstream",
  "cleanup_stale_interactive_rebase_plan_state",
  "commit_working_tree",
  "create_branch",
  "create_staged_stash",
  "create_stash",
  "create_tag",
  "create_unstaged_stash",
  "create_worktree",
  "create_worktree_directory",
  "create_worktree_file",
  "delete_branch",
  "delete_branch_and_worktree",
  "delete_remote_branch",
  "delete_remote_tag",
  "delete_stash",
  "delete_tag",
  "delete_worktree_entry",
  "discard_all_working_tree_changes",
  "discard_working_tree_path",
  "edit_commit_message",
  "edit_working_tree_line",
  "execute_branch_checkout",
  "execute_branch_upstream_reset",
  "execute_cherry_pick",
  "execute_cherry_pick_selection",
  "execute_commit_checkout",
  "execute_commit_reorder",
  "execute_drop_commit",
  "execute_fast_forward",
  "execute_interactive_rebase_action",
  "execute_interactive_rebase_todo",
  "execute_merge",
  "execute_merge_into_branch",
  "execute_operation_recovery",
  "execute_pull",
  "execute_push",
  "execute_rebase",
  "execute_rebase_branch",
  "execute_rebase_selection",
  "execute_redo_action",
  "execute_reset",
  "execute_revert",
  "execute_stack_push",
  "execute_undo_action",
  "fetch_all_remotes",
  "finish_commit_reorder_session",
  "force_push_branch_with_lease",
  "initialize_repository",
  "merge_working_tree_line_with_next",
  "merge_working_tree_line_with_previous",
  "move_working_tree_line",
  "move_worktree_changes",
  "open_merge_tool",
  "pop_stash",
  "prune_stale_worktree",
  "pull_branch",
  "pull_local_branch",
  "push_branch",
  "push_scoped_tags",
  "push_tag",
  "push_tags_on_commit",
  "push_workflow_branch",
  "reconcile_upstream_tags",
  "remove_remote",
  "remove_worktree",
  "rename_branch",
  "rename_stash",
  "rename_tag",
  "rename_worktree_entry",
  "reset_existing_branch",
  "split_working_tree_line",
  "squash_commits",
  "stage_all_working_tree_changes",
  "stage_working_tree_paths",
  "unstage_working_tree_paths",
  "untrack_working_tree_paths",
  "update_remote",
]);

// The repositories a repository-changing command changes: its `path`, and for
// a move of changes between worktrees also the `destination`.
export function changedRepositories(name: string, args: Arguments): string[] {
  if (!REPOSITORY_CHANGING_COMMANDS.has(name)) return [];
  const paths = [args.path, name === "move_worktree_changes" ? args.destination : undefined];
  return [...new Set(paths.filter((path): path is string => typeof path === "string"))];
}

// The message text of a failed call, whatever shape the rejection took.
// A run the user cancelled answers this text first: its own outcome, not a
// failure.
const CANCELLED_TEXT = "Git operation cancelled.";
export const wasCancelled = (failure: string): boolean => failure.startsWith(CANCELLED_TEXT);

export function errorText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

export class Bridge {
  private readonly channel: () => NativeChannel | undefined;
  private readonly repositoryQueues = new Map<string, Promise<void>>();
  private readonly generations = new Map<string, number>();
  private lastGeneration = 0;
  private readonly listeners = new Map<string, Set<Listener>>();

  constructor(channel: () => NativeChannel | undefined) {
    this.channel = channel;
  }

  invoke<T>(name: string, args: Arguments = {}): Promise<T> {
    const paths = changedRepositories(name, args);
    if (paths.length > 0) return this.queued(paths, () => this.send<T>(name, args));
    return this.send<T>(name, args);
  }

  // Invokes for a slot (a view's query, say); when a newer request of the same
  // slot started before this one answered, the answer, or failure, is stale.
  async invokeLatest<T>(slot: string, name: string, args: Arguments = {}): Promise<Latest<T>> {
    const { isCurrent } = this.begin(slot);
    try {
      const value = await this.invoke<T>(name, args);
      return isCurrent() ? { stale: false, value } : { stale: true };
    } catch (reason) {
      if (!isCurrent()) return { stale: true };
      throw reason;
    }
  }

  // Sends the command with a fresh `generation` number for the slot. The
  // answer is current only while no newer request of the slot has started
  // and its echoed `generation` is the one sent; a failure is passed on only
  // while current.
  async invokeGeneration<T extends { generation: number }>(
    slot: string,
    name: string,
    args: Arguments,
  ): Promise<Latest<T>> {
    const { generation, isCurrent } = this.begin(slot);
    try {
      const value = await this.invoke<T>(name, { ...args, generation });
      return isCurrent() && value.generation === generation
        ? { stale: false, value }
        : { stale: true };
    } catch (reason) {
      if (!isCurrent()) return { stale: true };
      throw reason;
    }
  }

  // Makes every answer still outstanding for the slot stale.
  forget(slot: string): void {
    this.begin(slot);
  }

  // Starts a new generation of the slot. One counter serves every slot, so a
  // slot's generations only grow, whichever of the above started them.
  private begin(slot: string): { generation: number; isCurrent: () => boolean } {
    this.lastGeneration += 1;
    const generation = this.lastGeneration;
    this.generations.set(slot, generation);
    return { generation, isCurrent: () => this.generations.get(slot) === generation };
  }

  listen(event: string, listener: Listener): () => void {
    let set = this.listeners.get(event);
    if (!set) {
      set = new Set();
      this.listeners.set(event, set);
    }
    set.add(listener);
    return () => {
      set.delete(listener);
      if (set.size === 0 && this.listeners.get(event) === set) this.listeners.delete(event);
    };
  }

  // Called by the native side with the event's name and its payload as JSON text.
  receiveEvent(event: string, payloadJson: string): void {
    const set = this.listeners.get(event);
    if (!set) return;
    const payload: unknown = JSON.parse(payloadJson);
    for (const listener of [...set]) {
      try {
        listener(payload);
      } catch (failure) {
        console.error(`listener of ${event} failed`, failure);
      }
    }
  }

  private async send<T>(name: string, args: Arguments): Promise<T> {
    const channel = this.channel();
    if (!channel) throw BRIDGE_UNAVAILABLE;
    try {
      return (await channel.postMessage({ name, args })) as T;
    } catch (reason) {
      throw errorText(reason);
    }
  }

  // Runs after every command queued before it for any of `paths`, and holds
  // each of those queues until it has settled.
  private queued<T>(paths: string[], run: () => Promise<T>): Promise<T> {
    const previous = Promise.all(paths.map((path) => this.repositoryQueues.get(path)));
    const result = previous.then(run);
    const settled = result.then(
      () => undefined,
      () => undefined,
    );
    for (const path of paths) this.repositoryQueues.set(path, settled);
    void settled.then(() => {
      for (const path of paths) {
        if (this.repositoryQueues.get(path) === settled) this.repositoryQueues.delete(path);
      }
    });
    return result;
  }
}

// The window's reply to a message: the answer, or the number of a call whose
// answer the window delivers later through `receiveAnswer`.
type WindowReply = { quorvantaAnswer: unknown } | { quorvantaCall: number };

function isWindowReply(reply: unknown): reply is WindowReply {
  return typeof reply === "object" && reply !== null && ("quorvantaAnswer" in reply || "quorvantaCall" in reply);
}

interface Settlement {
  ok: boolean;
  text: string;
}

// The window's message handler as a `NativeChannel`: a command that answers
// at once comes back in the reply, any other one as a later delivery of its
// call number with the answer's JSON text or the failure's message.
export class WindowChannel implements NativeChannel {
  private readonly handler: () => NativeChannel | undefined;
  private readonly waiting = new Map<number, (settlement: Settlement) => void>();
  // Deliveries that came before their reply was read.
  private readonly early = new Map<number, Settlement>();

  constructor(handler: () => NativeChannel | undefined) {
    this.handler = handler;
  }

  available(): boolean {
    return this.handler() !== undefined;
  }

  async postMessage(message: { name: string; args: Arguments }): Promise<unknown> {
    const handler = this.handler();
    if (!handler) throw BRIDGE_UNAVAILABLE;
    const token = nativeWindow.__quorvantaBridgeToken;
    const reply = await handler.postMessage(token === undefined ? message : { ...message, token });
    // A handler that answers directly (a test's stand-in) gives the answer itself.
    if (!isWindowReply(reply)) return reply;
    if (!("quorvantaCall" in reply)) return reply.quorvantaAnswer;
    const settlement = await this.settlementOf(reply.quorvantaCall);
    if (!settlement.ok) throw settlement.text;
    return JSON.parse(settlement.text) as unknown;
  }

  // Called by the native side with a later answer.
  receiveAnswer(call: number, ok: boolean, text: string): void {
    const settle = this.waiting.get(call);
    if (!settle) {
      this.early.set(call, { ok, text });
      return;
    }
    this.waiting.delete(call);
    settle({ ok, text });
  }

  private settlementOf(call: number): Promise<Settlement> {
    const arrived = this.early.get(call);
    if (arrived) {
      this.early.delete(call);
      return Promise.resolve(arrived);
    }
    return new Promise((resolve) => this.waiting.set(call, resolve));
  }
}

interface NativeWindow {
  webkit?: { messageHandlers?: { quorvanta?: NativeChannel } };
  // Given to the interface's top frame by the window; every call carries it.
  __quorvantaBridgeToken?: string;
  __quorvantaReceiveEvent?: (event: string, payloadJson: string) => void;
  __quorvantaReceiveAnswer?: (call: number, ok: boolean, text: string) => void;
}

const nativeWindow = globalThis as NativeWindow;

const windowChannel = new WindowChannel(() => nativeWindow.webkit?.messageHandlers?.quorvanta);
export const bridge = new Bridge(() => (windowChannel.available() ? windowChannel : undefined));
nativeWindow.__quorvantaReceiveEvent = (event, payloadJson) =>
  bridge.receiveEvent(event, payloadJson);
nativeWindow.__quorvantaReceiveAnswer = (call, ok, text) => windowChannel.receiveAnswer(call, ok, text);

export const invoke = bridge.invoke.bind(bridge);
export const invokeLatest = bridge.invokeLatest.bind(bridge);
export const listen = bridge.listen.bind(bridge);

export const invokeGeneration = bridge.invokeGeneration.bind(bridge);
export const forget = bridge.forget.bind(bridge);

export interface HistoryQuery {
  path: string;
  query: string;
  cursor: string | null;
  limit: number | null;
  pinnedBranches: string[];
}

export interface AnchoredHistoryQuery {
  path: string;
  query: string;
  target: string;
  limit: number | null;
  pinnedBranches: string[];
}

export interface SearchQuery {
  path: string;
  query: string;
  searchQuery: string;
  includeBody: boolean;
  pinnedBranches: string[];
}

export interface ChangedTag {
  name: string;
  localTarget: string;
  remoteTarget: string;
}

export interface TagReconciliationPlan {
  contractVersion: number;
  remote: string;
  fetchUrl: string;
  tags: ChangedTag[];
}

export interface TagReconciliationPlans {
  contractVersion: number;
  plans: TagReconciliationPlan[];
}

export interface WorkflowBranchPushPlan {
  contractVersion: number;
  branch: string;
  remote: string;
  head: string;
  needsPush: boolean;
  unpushedCommits: number | null;
}

export interface NewWorktree {
  parent: string;
  directoryName: string;
  branch: string;
  remote: string | null;
  newBranch: string | null;
}

export interface PatchOptions {
  whitespace: PatchWhitespace;
  contextLines: number | null;
}

// Typed commands. The ones that take `generation` are given a slot: a newer
// request of the same slot makes older answers stale.
export const commands = {
  // Repositories.
  bootstrapRepositoryState: () =>
    invokeLatest<BootstrapPayload>("bootstrap", "bootstrap_repository_state"),
  openRepository: (path: string) => invoke<OpenRepositoryPayload>("open_repository", { path }),
  initializeRepository: (path: string) =>
    invoke<OpenRepositoryPayload>("initialize_repository", { path }),
  saveRepositorySession: (paths: string[], activePath: string | null) =>
    invoke<null>("save_repository_session", { paths, activePath }),
  removeRecentRepository: (path: string) =>
    invoke<RecentRepository[]>("remove_recent_repository", { path }),
  cloneRepository: (url: string, parent: string, directoryName: string) =>
    invoke<CloneRepositoryResult>("clone_repository", { url, parent, directoryName }),
  cancelCloneRepository: (parent: string, directoryName: string) =>
    invoke<boolean>("cancel_clone_repository", { parent, directoryName }),

  // References and history.
  queryRepositoryReferences: (slot: string, path: string, query: string) =>
    invokeLatest<ReferenceQueryResponse>(slot, "query_repository_references", { path, query }),
  queryCommitHistory: (slot: string, request: HistoryQuery) =>
    invokeGeneration<CommitHistoryPage>(slot, "query_commit_history", { ...request }),
  queryAnchoredCommitHistory: (slot: string, request: AnchoredHistoryQuery) =>
    invokeGeneration<CommitHistoryPage>(slot, "query_anchored_commit_history", { ...request }),
  queryCommitSearch: (slot: string, request: SearchQuery) =>
    invokeGeneration<CommitSearchPayload>(slot, "query_commit_search", { ...request }),

  // Commit details, patches and blame.
  queryCommitDetails: (slot: string, path: string, commit: string, parent: string | null) =>
    invokeGeneration<CommitDetailsPayload>(slot, "query_commit_details", { path, commit, parent }),
  queryCompareDiffDetails: (slot: string, path: string, base: string, target: string) =>
    invokeGeneration<CommitDetailsPayload>(slot, "query_compare_diff_details", {
      path,
      base,
      target,
    }),
  queryCommitFilePatch: (
    slot: string,
    path: string,
    commit: string,
    parent: string | null,
    file: Pick<ChangedFile, "path" | "oldPath">,
    options: PatchOptions,
  ) =>
    invokeGeneration<CommitFilePatchPayload>(slot, "query_commit_file_patch", {
      path,
      commit,
      parent,
      filePath: file.path,
      oldPath: file.oldPath,
      whitespace: options.whitespace,
      contextLines: options.contextLines,
    }),
  queryCompareFilePatch: (
    slot: string,
    path: string,
    base: string,
    target: string,
    file: Pick<ChangedFile, "path" | "oldPath">,
    options: PatchOptions,
  ) =>
    invokeGeneration<CommitFilePatchPayload>(slot, "query_compare_file_patch", {
      path,
      base,
      target,
      filePath: file.path,
      oldPath: file.oldPath,
      whitespace: options.whitespace,
      contextLines: options.contextLines,
    }),
  queryLineBlame: (
    slot: string,
    path: string,
    revision: string,
    filePath: string,
    startLine: number,
    endLine: number,
  ) =>
    invokeGeneration<LineBlamePayload>(slot, "query_line_blame", {
      path,
      revision,
      filePath,
      startLine,
      endLine,
    }),
  // The preview's bytes may be an SVG document ("image/svg+xml"): show it
  // only as the source of an <img>, never as markup in the page.
  loadWorktreeImagePreview: (path: string, filePath: string) =>
    invoke<WorktreeImagePreview>("load_worktree_image_preview", { path, filePath }),
  openWorktreeFile: (path: string, filePath: string, idePath: string | null) =>
    invoke<null>("open_worktree_file", { path, filePath, lineNumber: null, idePath }),
  revealWorktreeFile: (path: string, filePath: string) =>
    invoke<null>("reveal_worktree_file", { path, filePath }),

  // The working tree.
  queryWorkingTreeStatus: (slot: string, path: string) =>
    invokeGeneration<WorkingTreeStatusPayload>(slot, "query_working_tree_status", { path }),
  queryRepositoryFileTree: (slot: string, path: string) =>
    invokeGeneration<RepositoryFileTreePayload>(slot, "query_repository_file_tree", { path }),
  queryWorkingTreeFilePatch: (
    slot: string,
    path: string,
    filePath: FilePathArgument,
    staged: boolean,
    options: PatchOptions,
  ) =>
    invokeGeneration<CommitFilePatchPayload>(slot, "query_working_tree_file_patch", {
      path,
      filePath,
      staged,
      whitespace: options.whitespace,
      contextLines: options.contextLines,
    }),
  stageWorkingTreePaths: (path: string, paths: FilePathArgument[]) =>
    invoke<null>("stage_working_tree_paths", { path, paths }),
  stageAllWorkingTreeChanges: (path: string) => invoke<null>("stage_all_working_tree_changes", { path }),
  unstageWorkingTreePaths: (path: string, paths: FilePathArgument[]) =>
    invoke<null>("unstage_working_tree_paths", { path, paths }),
  untrackWorkingTreePaths: (path: string, paths: FilePathArgument[]) =>
    invoke<null>("untrack_working_tree_paths", { path, paths }),
  discardWorkingTreePath: (path: string, filePath: FilePathArgument) =>
    invoke<null>("discard_working_tree_path", { path, filePath }),
  discardAllWorkingTreeChanges: (path: string) =>
    invoke<null>("discard_all_working_tree_changes", { path }),
  applyWorkingTreeHunk: (
    path: string,
    filePath: FilePathArgument,
    staged: boolean,
    hunkIndex: number,
    action: WorkingTreeHunkAction,
    expectedFingerprint: string | null,
  ) =>
    invoke<null>("apply_working_tree_hunk", {
      path,
      filePath,
      staged,
      hunkIndex,
      action,
      expectedFingerprint,
    }),
  applyWorkingTreeLine: (
    path: string,
    filePath: FilePathArgument,
    staged: boolean,
    line: WorkingTreePatchLineSelection,
    action: WorkingTreeHunkAction,
  ) => invoke<null>("apply_working_tree_line", { path, filePath, staged, line, action }),
  editWorkingTreeLine: (
    path: string,
    filePath: FilePathArgument,
    staged: boolean,
    line: WorkingTreeEditableLineSelection,
    newContent: string,
  ) => invoke<null>("edit_working_tree_line", { path, filePath, staged, line, newContent }),
  splitWorkingTreeLine: (
    path: string,
    filePath: FilePathArgument,
    staged: boolean,
    line: WorkingTreeEditableLineSelection,
    leftContent: string,
    rightContent: string,
  ) =>
    invoke<null>("split_working_tree_line", {
      path,
      filePath,
      staged,
      line,
      leftContent,
      rightContent,
    }),
  mergeWorkingTreeLineWithNext: (
    path: string,
    filePath: FilePathArgument,
    staged: boolean,
    line: WorkingTreeEditableLineSelection,
    newContent: string,
  ) => invoke<null>("merge_working_tree_line_with_next", { path, filePath, staged, line, newContent }),
  mergeWorkingTreeLineWithPrevious: (
    path: string,
    filePath: FilePathArgument,
    staged: boolean,
    line: WorkingTreeEditableLineSelection,
    newContent: string,
  ) =>
    invoke<null>("merge_working_tree_line_with_previous", { path, filePath, staged, line, newContent }),
  moveWorkingTreeLine: (
    path: string,
    filePath: FilePathArgument,
    staged: boolean,
    line: WorkingTreeEditableLineSelection,
    targetLine: number,
    placement: LineMovePlacement,
  ) =>
    invoke<null>("move_working_tree_line", {
      path,
      filePath,
      staged,
      line,
      targetLine: { newLine: targetLine },
      placement,
    }),
  queryConflictResolution: (path: string, filePath: FilePathArgument) =>
    invoke<ConflictResolutionPayload>("query_conflict_resolution", { path, filePath }),
  applyConflictResolution: (
    path: string,
    filePath: FilePathArgument,
    conflictIndex: number,
    choice: ConflictResolutionChoice,
    customContent: string | null,
    expectedWorktree: string,
  ) =>
    invoke<ConflictResolutionPayload>("apply_conflict_resolution", {
      path,
      filePath,
      conflictIndex,
      choice,
      customContent,
      expectedWorktree,
    }),
  commitWorkingTree: (path: string, title: string, description: string, options: CommitOptions) =>
    invoke<CommitWorkingTreePayload>("commit_working_tree", {
      path,
      title,
      description,
      amend: options.amend,
      sign: options.sign,
      skipHooks: options.skipHooks,
    }),
  createWorktreeFile: (path: string, filePath: string) =>
    invoke<null>("create_worktree_file", { path, filePath }),
  createWorktreeDirectory: (path: string, directoryPath: string) =>
    invoke<null>("create_worktree_directory", { path, directoryPath }),
  renameWorktreeEntry: (path: string, oldPath: string, newPath: string) =>
    invoke<null>("rename_worktree_entry", { path, oldPath, newPath }),
  deleteWorktreeEntry: (path: string, entryPath: string, isDirectory: boolean) =>
    invoke<null>("delete_worktree_entry", { path, entryPath, isDirectory }),
  addWorkingTreePathToGitignore: (path: string, filePath: FilePathArgument) =>
    invoke<null>("add_working_tree_path_to_gitignore", { path, filePath }),
  openMergeTool: (path: string, filePath: FilePathArgument) => invoke<null>("open_merge_tool", { path, filePath }),
  listWorktrees: (path: string) => invoke<WorktreeSummary[]>("list_worktrees", { path }),
  // Makes a worktree at <parent>/<directoryName> on `branch` (fetched from
  // `remote` first when given; on a new branch made there when `newBranch` is
  // given) and opens it.
  createWorktree: (path: string, worktree: NewWorktree) =>
    invoke<OpenRepositoryPayload>("create_worktree", {
      path,
      parent: worktree.parent,
      directoryName: worktree.directoryName,
      branch: worktree.branch,
      remote: worktree.remote,
      newBranch: worktree.newBranch,
    }),
  removeWorktree: (path: string, worktreePath: string) =>
    invoke<null>("remove_worktree", { path, worktreePath }),
  pruneStaleWorktree: (path: string, worktreePath: string) =>
    invoke<null>("prune_stale_worktree", { path, worktreePath }),
  moveWorktreeChanges: (path: string, destination: string) =>
    invoke<null>("move_worktree_changes", { path, destination }),

  // Undo and redo.
  executeUndoAction: (path: string) => invoke<UndoActionResult>("execute_undo_action", { path }),
  executeRedoAction: (path: string) => invoke<UndoActionResult>("execute_redo_action", { path }),
  queryUndoSteps: (path: string) => invoke<UndoSteps>("query_undo_steps", { path }),

  // The Git operation log.
  queryGitOperationLog: (path: string) =>
    invoke<GitOperationLogEntry[]>("query_git_operation_log", { path }),
  clearGitOperationLog: (path: string) => invoke<null>("clear_git_operation_log", { path }),
  cancelGitOperation: (path: string, id: number) =>
    invoke<boolean>("cancel_git_operation", { path, id }),

  // Diagnostics and desktop.
  configureAppDiagnostics: (enabled: boolean) =>
    invoke<boolean>("configure_app_diagnostics", { enabled }),
  appDiagnosticsLogPath: () => invoke<string | null>("app_diagnostics_log_path"),
  openAppDiagnosticsLog: () => invoke<null>("open_app_diagnostics_log"),
  openRepositoryInIde: (path: string, idePath: string) =>
    invoke<null>("open_repository_in_ide", { path, idePath }),
  listInstalledIdeApplications: (configuredPath: string | null) =>
    invoke<IdeApplication[]>("list_installed_ide_applications", { configuredPath }),
};

// Events the native side sends.
export const events = {
  // The menu's "check for updates" item.
  checkForUpdates: "check-for-updates",
  focusReferenceFilter: "focus-reference-filter",
  openRepositoryFolder: "open-repository-folder",
  openRepositoryInIde: "open-repository-in-ide",
  showAbout: "show-about",
  // The menu's "worktrees" item: show the worktrees of the current tab.
  openWorktrees: "open-worktrees",
  remoteTagsUpdated: "repository-remote-tags-updated",
  // A file patch was answered before the blame of its removed lines was read;
  // that blame is ready now. Payload: { path, revision, filePath }.
  lineBlameReady: "repository-line-blame-ready",
  // A background commit-graph write finished for the repository whose path is
  // the payload (a string). History pages read later walk faster; the rows
  // are the same, so pages already shown stay as they are.
  commitGraphUpdated: "commit-graph-updated",
} as const;

// The window's own services, outside the command table.
export const shell = {
  chooseFolder: (title?: string) =>
    invoke<string | null>("shell:open_dialog", { directory: true, title }),
  chooseFile: (title?: string) => invoke<string | null>("shell:open_dialog", { title }),
  chooseFiles: (title?: string) =>
    invoke<string[] | null>("shell:open_dialog", { multiple: true, title }),
  chooseSavePath: (title?: string, defaultName?: string) =>
    invoke<string | null>("shell:save_dialog", { title, defaultName }),
  message: (options: {
    message: string;
    title?: string;
    kind?: "info" | "warning" | "error";
    buttons?: "ok" | "okCancel" | "yesNo";
  }) => invoke<boolean>("shell:message", options),
  exit: () => invoke<null>("shell:exit"),
  relaunch: () => invoke<null>("shell:relaunch"),
  // An item of the page's menu, handled like a native menu item.
  menu: (identifier: string) => invoke<null>("shell:menu", { identifier }),

  // The updater and the other messages to the maker's service.
  checkForUpdates: (source: UpdateCheckSource) =>
    invoke<UpdateCheckAnswer>("shell:update_check", { source }),
  installUpdate: () => invoke<UpdateInstallAnswer>("shell:update_install"),
  updaterState: () => invoke<UpdaterState>("shell:updater_state"),
  setUsagePings: (enabled: boolean) => invoke<null>("shell:set_usage_pings", { enabled }),
  usagePing: (event: "app_start") => invoke<boolean>("shell:usage_ping", { event }),
  sendFeedback: (message: string) => invoke<null>("shell:send_feedback", { message }),
};

// The first-run set-up and the Tools and SSH settings: the set-up snapshot,
// the configured Git and `gh` paths, the GitHub SSH key and its check.
export interface SetupSnapshot {
  firstRunEligible: boolean;
  gitPath: string | null;
  ghPath: string | null;
  sshConfigPresent: boolean;
  systemSshConfigured: boolean;
  githubSshKey: string | null;
  githubSshKeyIsAppOwned: boolean;
  githubPublicKey: string | null;
  githubAppOwnedSshKeyPath: string | null;
}

export interface SshIdentity {
  publicKey: string;
  // null: one of the SSH agent's keys.
  path: string | null;
}

export interface SshCheck {
  authenticated: boolean;
  message: string;
  systemIdentity: SshIdentity | null;
}

export type SetupTool = "git" | "gh";

export const setup = {
  query: (slot: string) => invokeLatest<SetupSnapshot>(slot, "query_setup"),
  // A blank path clears the setting.
  setToolPath: (tool: SetupTool, path: string) => invoke<SetupSnapshot>("set_setup_tool_path", { tool, path }),
  generateKey: () => invoke<SetupSnapshot>("generate_setup_ssh_key"),
  // A blank path clears the selection.
  selectKey: (path: string) => invoke<SetupSnapshot>("select_setup_ssh_key", { path }),
  removeKey: () => invoke<SetupSnapshot>("remove_setup_ssh_key"),
  checkSsh: () => invoke<SshCheck>("check_setup_ssh"),
};

// Which coding agents are looked for, and where (a blank path: the default
// program name on the search path).
export interface AgentProviderDetectionSettings {
  enabled: boolean;
  executablePath: string;
}

export interface AgentDetectionSettings {
  claude: AgentProviderDetectionSettings;
  codex: AgentProviderDetectionSettings;
}

// The compatibility report of Git, Claude Code, Codex and the GitHub CLI.
export type ToolName = "git" | "claude" | "codex" | "gh";
export type ToolStatus = "disabled" | "missing" | "detected" | "version_unavailable";
export type CapabilityStatus = "supported" | "unsupported" | "unverified" | "disabled" | "missing";

export interface CapabilityResult {
  id: string;
  label: string;
  status: CapabilityStatus;
  detail: string;
}

export interface ToolReport {
  tool: ToolName;
  label: string;
  status: ToolStatus;
  path: string | null;
  version: string | null;
  message: string;
  capabilities: CapabilityResult[];
}

// The probes answer the whole report, built after their observation was recorded.
export type ProbeName = "claude" | "codex" | "gh";
const PROBE_COMMANDS: Record<ProbeName, string> = {
  claude: "probe_claude_compatibility",
  codex: "probe_codex_compatibility",
  gh: "probe_gh_compatibility",
};

// Which reader serves read-only questions about repositories.
export interface ReadBackendStatus {
  libraryAvailable: boolean;
  forceGitCli: boolean;
  backend: "libgit2" | "cli";
  environmentOverride: boolean;
  customGitOverride: boolean;
}

export const readBackend = {
  query: () => invoke<ReadBackendStatus>("query_git_read_backend"),
  // `forceGitCli`: always read through the Git command line.
  configure: (forceGitCli: boolean) => invoke<ReadBackendStatus>("configure_git_read_backend", { forceGitCli }),
};

export const toolCompatibility = {
  // `refresh` looks the programs up again and forgets the cached Git check.
  query: (settings: AgentDetectionSettings, refresh: boolean) =>
    invoke<ToolReport[]>("query_tool_compatibility", { settings, refresh }),
  probe: (probe: ProbeName, settings: AgentDetectionSettings) =>
    invoke<ToolReport[]>(PROBE_COMMANDS[probe], { settings }),
};

// The repository-changing actions and the plans shown before them. A plan
// is answered as the native side made it; the execute wrappers take what the
// user reviewed back as their `expected…` arguments.
export const actions = {
  // Branches.
  planBranchCheckout: (path: string, branch: string, remote: string | null) =>
    invoke<BranchCheckoutPlan>("plan_branch_checkout", { path, branch, remote }),
  executeBranchCheckout: (path: string, branch: string, remote: string | null, mode: BranchCheckoutMode) =>
    invoke<BranchCheckoutResult>("execute_branch_checkout", { path, branch, remote, mode }),
  executeCommitCheckout: (path: string, commit: string) =>
    invoke<BranchCheckoutResult>("execute_commit_checkout", { path, commit }),
  createBranch: (path: string, branch: string, startPoint: string) =>
    invoke<BranchCheckoutResult>("create_branch", { path, branch, startPoint }),
  resetExistingBranch: (path: string, branch: string, startPoint: string) =>
    invoke<RepositorySummary>("reset_existing_branch", { path, branch, startPoint }),
  renameBranch: (path: string, branch: string, newBranch: string, expectedTarget: string) =>
    invoke<RepositorySummary>("rename_branch", { path, branch, newBranch, expectedTarget }),
  planBranchDeletion: (path: string, branch: string) =>
    invoke<BranchDeletePlan>("plan_branch_deletion", { path, branch }),
  deleteBranch: (path: string, branch: string, expectedTarget: string, force: boolean) =>
    invoke<RepositorySummary>("delete_branch", { path, branch, expectedTarget, force }),
  deleteBranchAndWorktree: (
    path: string,
    branch: string,
    expectedTarget: string,
    expectedWorktree: string,
    force: boolean,
  ) =>
    invoke<RepositorySummary>("delete_branch_and_worktree", {
      path,
      branch,
      expectedTarget,
      expectedWorktree,
      force,
    }),
  queryBranchUpstream: (path: string, branch: string, expectedTarget: string) =>
    invoke<BranchUpstream>("query_branch_upstream", { path, branch, expectedTarget }),
  changeBranchUpstream: (path: string, branch: string, upstream: string | null, expectedTarget: string) =>
    invoke<RepositorySummary>("change_branch_upstream", { path, branch, upstream, expectedTarget }),
  planBranchUpstreamReset: (path: string, branch: string, upstream: string) =>
    invoke<BranchUpstreamResetPlan>("plan_branch_upstream_reset", { path, branch, upstream }),
  executeBranchUpstreamReset: (path: string, plan: BranchUpstreamResetPlan) =>
    invoke<ActionResult>("execute_branch_upstream_reset", { path, plan }),

  // Tags.
  createTag: (path: string, tag: string, target: string) =>
    invoke<RepositorySummary>("create_tag", { path, tag, target }),
  renameTag: (path: string, tag: string, newTag: string, expectedTarget: string | null) =>
    invoke<RepositorySummary>("rename_tag", { path, tag, newTag, expectedTarget }),
  deleteTag: (path: string, tag: string) => invoke<RepositorySummary>("delete_tag", { path, tag }),
  resolveTagShorthand: (path: string, input: string, target: string) =>
    invoke<TagShorthandResolution>("resolve_tag_shorthand", { path, input, target }),
  pushTag: (path: string, tag: string, remote: string | null) =>
    invoke<ActionResult>("push_tag", { path, tag, remote }),
  planRecentTagPush: (path: string, remote: string) =>
    invoke<ScopedTagPushPlan>("plan_scoped_tag_push", { path, mode: "recent", remote }),
  // Pushes only while the tags are still the reviewed ones.
  pushRecentTags: (path: string, remote: string, expected: ScopedTagPushPlan) =>
    invoke<ActionResult>("push_scoped_tags", { path, mode: "recent", remote, expected }),
  deleteRemoteTag: (path: string, tag: string, remote: string) =>
    invoke<ActionResult>("delete_remote_tag", { path, tag, remote }),
  queryTagsOnCommit: (path: string, commit: string) =>
    invoke<TagsOnCommitPlan>("query_tags_on_commit", { path, commit }),
  pushTagsOnCommit: (path: string, expected: TagsOnCommitPlan, remote: string) =>
    invoke<TagsOnCommitPushResult>("push_tags_on_commit", { path, expected, remote }),

  // Merges.
  planMerge: (path: string, target: string) => invoke<MergePlan>("plan_merge", { path, target }),
  planMergeIntoBranch: (path: string, destination: string, source: string) =>
    invoke<MergePlan>("plan_merge_into_branch", { path, destination, source }),
  executeMerge: (
    path: string,
    target: string,
    sourceName: string,
    expectedHead: string,
    expectedTarget: string,
    mode: MergeMode,
  ) =>
    invoke<MergeResult>("execute_merge", { path, target, sourceName, expectedHead, expectedTarget, mode }),
  executeMergeIntoBranch: (
    path: string,
    destination: string,
    source: string,
    expectedHead: string,
    expectedTarget: string,
    mode: MergeMode,
  ) =>
    invoke<MergeResult>("execute_merge_into_branch", {
      path,
      destination,
      source,
      expectedHead,
      expectedTarget,
      mode,
    }),

  // Remotes.
  planPull: (path: string) => invoke<PullPlan>("plan_pull", { path }),
  executePull: (path: string, expectedHead: string, expectedUpstream: string, expectedUpstreamTarget: string | null) =>
    invoke<ActionResult>("execute_pull", { path, expectedHead, expectedUpstream, expectedUpstreamTarget }),
  pullBranch: (path: string, branch: string, remote: string) =>
    invoke<ActionResult>("pull_branch", { path, branch, remote }),
  pullLocalBranch: (path: string, branch: string, expectedUpstream: string) =>
    invoke<ActionResult>("pull_local_branch", { path, branch, expectedUpstream }),
  planPush: (path: string) => invoke<PushPlan>("plan_push", { path }),
  executePush: (
    path: string,
    expectedHead: string,
    expectedUpstream: string | null,
    expectedUpstreamTarget: string | null,
    mode: PushMode,
  ) =>
    invoke<ActionResult>("execute_push", { path, expectedHead, expectedUpstream, expectedUpstreamTarget, mode }),
  // Before a workflow runs on `branch`: whether `remote` lacks its current
  // commit; null when there is no such local branch.
  planWorkflowBranchPush: (path: string, branch: string, remote: string) =>
    invoke<WorkflowBranchPushPlan | null>("plan_workflow_branch_push", { path, branch, remote }),
  pushWorkflowBranch: (path: string, branch: string, remote: string, expectedHead: string) =>
    invoke<ActionResult>("push_workflow_branch", { path, branch, remote, expectedHead }),
  pushBranch: (path: string, branch: string, remote: string) =>
    invoke<ActionResult>("push_branch", { path, branch, remote }),
  forcePushBranchWithLease: (path: string, branch: string, remote: string) =>
    invoke<ActionResult>("force_push_branch_with_lease", { path, branch, remote }),
  planStackPush: (path: string, branch: string, remote: string) =>
    invoke<StackPushPlan>("plan_stack_push", { path, branch, remote }),
  executeStackPush: (path: string, expected: StackPushPlan) =>
    invoke<ActionResult>("execute_stack_push", { path, expected }),
  // The remotes whose tags of these names point elsewhere than the local ones.
  queryChangedUpstreamTags: (path: string, names: string[]) =>
    invoke<TagReconciliationPlans>("query_changed_upstream_tags", { path, names }),
  // Moves the plan's local tags to the remote's targets (refused when the plan is no longer current).
  reconcileUpstreamTags: (path: string, plan: TagReconciliationPlan) =>
    invoke<ActionResult>("reconcile_upstream_tags", { path, plan }),
  // `tags`: "all" fetches every tag of every remote (a tag that moved there is
  // reported as rejected); absent, Git's own choice.
  fetchAllRemotes: (path: string, automatic: boolean, tags?: "all") =>
    invoke<ActionResult>("fetch_all_remotes", tags === undefined ? { path, automatic } : { path, automatic, tags }),
  addRemote: (path: string, name: string, fetchUrl: string, pushUrl: string | null) =>
    invoke<ActionResult>("add_remote", { path, name, fetchUrl, pushUrl }),
  updateRemote: (path: string, currentName: string, name: string, fetchUrl: string, pushUrl: string | null) =>
    invoke<ActionResult>("update_remote", { path, currentName, name, fetchUrl, pushUrl }),
  removeRemote: (path: string, name: string) => invoke<ActionResult>("remove_remote", { path, name }),
  deleteRemoteBranch: (path: string, branch: string, remote: string) =>
    invoke<ActionResult>("delete_remote_branch", { path, branch, remote }),

  // History actions.
  planReset: (path: string, target: string) => invoke<ResetPlan>("plan_reset", { path, target }),
  executeReset: (path: string, target: string, expectedHead: string, mode: ResetMode) =>
    invoke<HistoryActionResult>("execute_reset", { path, target, expectedHead, mode }),
  planFastForward: (path: string, target: string) =>
    invoke<FastForwardPlan>("plan_fast_forward", { path, target }),
  executeFastForward: (path: string, target: string, expectedHead: string, expectedTarget: string) =>
    invoke<HistoryActionResult>("execute_fast_forward", { path, target, expectedHead, expectedTarget }),
  planCherryPick: (path: string, commit: string, mainline: number | null) =>
    invoke<CherryPickPlan>("plan_cherry_pick", { path, commit, mainline }),
  executeCherryPick: (path: string, commit: string, expectedHead: string, mainline: number | null) =>
    invoke<HistoryActionResult>("execute_cherry_pick", { path, commit, expectedHead, mainline }),
  planRevert: (path: string, commit: string, mainline: number | null) =>
    invoke<RevertPlan>("plan_revert", { path, commit, mainline }),
  executeRevert: (path: string, commit: string, expectedHead: string, mainline: number | null) =>
    invoke<HistoryActionResult>("execute_revert", { path, commit, expectedHead, mainline }),
  planCherryPickSelection: (path: string, commits: string[]) =>
    invoke<CherryPickSelectionPlan>("plan_cherry_pick_selection", { path, commits }),
  executeCherryPickSelection: (path: string, commits: string[], expectedHead: string) =>
    invoke<HistoryActionResult>("execute_cherry_pick_selection", { path, commits, expectedHead }),
  planRebase: (path: string, target: string) => invoke<RebasePlan>("plan_rebase", { path, target }),
  executeRebase: (path: string, target: string, expectedHead: string, expectedTarget: string) =>
    invoke<HistoryActionResult>("execute_rebase", { path, target, expectedHead, expectedTarget }),
  planRebaseBranch: (path: string, branch: string, target: string) =>
    invoke<RebasePlan>("plan_rebase_branch", { path, branch, target }),
  executeRebaseBranch: (path: string, branch: string, target: string, expectedHead: string, expectedTarget: string) =>
    invoke<HistoryActionResult>("execute_rebase_branch", { path, branch, target, expectedHead, expectedTarget }),
  planRebaseSelection: (path: string, commits: string[], target: string) =>
    invoke<RebasePlan>("plan_rebase_selection", { path, commits, target }),
  executeRebaseSelection: (
    path: string,
    commits: string[],
    target: string,
    expectedHead: string,
    expectedTarget: string,
    expectedBranch: string,
  ) =>
    invoke<HistoryActionResult>("execute_rebase_selection", {
      path,
      commits,
      target,
      expectedHead,
      expectedTarget,
      expectedBranch,
    }),

  // Rewrites.
  planDropCommit: (path: string, commit: string) => invoke<DropCommitPlan>("plan_drop_commit", { path, commit }),
  executeDropCommit: (path: string, commit: string, expectedHead: string, expectedBase: string) =>
    invoke<HistoryActionResult>("execute_drop_commit", { path, commit, expectedHead, expectedBase }),
  // A reorder session keeps the branch as it was in a safety reference while
  // a series of rewrites runs; finishing it drops the reference.
  beginCommitReorderSession: (path: string, branch: string, expectedTip: string) =>
    invoke<CommitReorderSession>("begin_commit_reorder_session", { path, branch, expectedTip }),
  finishCommitReorderSession: (path: string, session: CommitReorderSession) =>
    invoke<null>("finish_commit_reorder_session", {
      path,
      safetyRef: session.safetyRef,
      expectedStartTip: session.startTip,
    }),
  planCommitReorder: (path: string, source: string, target: string, placement: CommitReorderPlacement) =>
    invoke<CommitReorderPlan>("plan_commit_reorder", { path, source, target, placement }),
  executeCommitReorder: (
    path: string,
    source: string,
    target: string,
    placement: CommitReorderPlacement,
    expectedHead: string,
    expectedBase: string,
  ) =>
    invoke<HistoryActionResult>("execute_commit_reorder", {
      path,
      source,
      target,
      placement,
      expectedHead,
      expectedBase,
    }),
  planInteractiveRebaseTodo: (path: string, base: string | null) =>
    invoke<InteractiveRebaseTodoPlan>("plan_interactive_rebase_todo", { path, base }),
  executeInteractiveRebaseTodo: (path: string, base: string, expectedHead: string, items: TodoItem[]) =>
    invoke<HistoryActionResult>("execute_interactive_rebase_todo", { path, base, expectedHead, items }),
  squashCommits: (path: string, commits: string[], expectedHead: string) =>
    invoke<HistoryActionResult>("squash_commits", { path, commits, expectedHead }),
  planInteractiveRebaseAction: (path: string, commits: string[], action: InteractiveRebaseAction) =>
    invoke<InteractiveRebaseActionPlan>("plan_interactive_rebase_action", { path, commits, action }),
  executeInteractiveRebaseAction: (
    path: string,
    commits: string[],
    action: InteractiveRebaseAction,
    expectedHead: string,
    expectedBase: string,
  ) =>
    invoke<HistoryActionResult>("execute_interactive_rebase_action", {
      path,
      commits,
      action,
      expectedHead,
      expectedBase,
    }),
  planCommitMessageEdit: (path: string, commit: string) =>
    invoke<CommitMessageEditPlan>("plan_commit_message_edit", { path, commit }),
  editCommitMessage: (path: string, commit: string, expectedHead: string, title: string, description: string) =>
    invoke<HistoryActionResult>("edit_commit_message", { path, commit, expectedHead, title, description }),

  // Stashes.
  listStashes: (path: string) => invoke<StashEntry[]>("list_stashes", { path }),
  createStash: (path: string, kind: StashKind, message: string) =>
    invoke<StashEntry[]>(STASH_CREATION[kind], { path, message }),
  applyStash: (path: string, stash: StashEntry) =>
    invoke<StashEntry[]>("apply_stash", { path, reference: stash.reference, expectedCommit: stash.commit }),
  popStash: (path: string, stash: StashEntry) =>
    invoke<StashEntry[]>("pop_stash", { path, reference: stash.reference, expectedCommit: stash.commit }),
  dropStash: (path: string, stash: StashEntry) =>
    invoke<StashEntry[]>("delete_stash", { path, reference: stash.reference, expectedCommit: stash.commit }),
  renameStash: (path: string, stash: StashEntry, message: string) =>
    invoke<StashEntry[]>("rename_stash", {
      path,
      reference: stash.reference,
      expectedCommit: stash.commit,
      message,
    }),
  queryStashDetails: (slot: string, path: string, stash: Pick<StashEntry, "reference" | "commit">) =>
    invokeGeneration<CommitDetailsPayload>(slot, "query_stash_details", {
      path,
      reference: stash.reference,
      expectedCommit: stash.commit,
    }),
  queryStashFilePatch: (
    slot: string,
    path: string,
    stash: Pick<StashEntry, "reference" | "commit">,
    file: Pick<ChangedFile, "path" | "oldPath">,
    options: PatchOptions,
  ) =>
    invokeGeneration<CommitFilePatchPayload>(slot, "query_stash_file_patch", {
      path,
      reference: stash.reference,
      expectedCommit: stash.commit,
      filePath: file.path,
      oldPath: file.oldPath,
      whitespace: options.whitespace,
      contextLines: options.contextLines,
    }),

  // Recovery.
  planOperationRecovery: (path: string) =>
    invoke<OperationRecoveryPlan>("plan_operation_recovery", { path }),
  executeOperationRecovery: (
    path: string,
    expectedState: RecoverableState,
    action: RecoveryAction,
    skipHooks: boolean,
  ) => invoke<ActionResult>("execute_operation_recovery", { path, expectedState, action, skipHooks }),
  listReflog: (path: string) => invoke<ReflogEntry[]>("list_reflog", { path }),
  // Outside any Git operation: drops the state a finished or abandoned
  // interactive rebase left, and applies again the local changes a history
  // action set aside in an auto-stash.
  cleanupStaleInteractiveRebasePlanState: (path: string) =>
    invoke<null>("cleanup_stale_interactive_rebase_plan_state", { path }),
};

// What a new stash takes: everything (untracked files too), only the staged
// changes, or only the unstaged ones (keeping the index).
export type StashKind = "all" | "staged" | "unstaged";
const STASH_CREATION: Record<StashKind, string> = {
  all: "create_stash",
  staged: "create_staged_stash",
  unstaged: "create_unstaged_stash",
};

// The console's terminals. A session's output arrives as the event
// `terminalOutputEvent(sessionId)`; listen to it before starting the session.
export interface TerminalOutputPayload {
  sessionId: string;
  data: string;
  exited: boolean;
}

export interface TerminalShell {
  name: string;
  path: string;
}

export interface TerminalShellDiscovery {
  shells: TerminalShell[];
  defaultShell: string;
}

export const terminalOutputEvent = (sessionId: string) => `quorvanta:terminal-output:${sessionId}`;

// What runs in a terminal: a coding agent somewhere under its shell (with
// that process's command line and ID), the shell alone, or not known.
export interface TerminalProcessInfo {
  kind: "claude" | "codex" | "shell" | "unknown";
  command: string;
  pid: number | null;
}

export const terminals = {
  listShells: () => invoke<TerminalShellDiscovery>("list_installed_terminal_shells"),
  processInfo: (sessionId: string) => invoke<TerminalProcessInfo>("query_terminal_process", { sessionId }),
  start: (sessionId: string, cwd: string, shellPath: string) =>
    invoke<null>("start_terminal_session", { sessionId, cwd, shellPath }),
  write: (sessionId: string, input: string) => invoke<null>("write_terminal_input", { sessionId, input }),
  resize: (sessionId: string, cols: number, rows: number) =>
    invoke<null>("resize_terminal_session", { sessionId, cols, rows }),
  stop: (sessionId: string) => invoke<null>("stop_terminal_session", { sessionId }),
};

// The coding agents' sessions: the running ones, the stored ones offered for
// resuming, and a session's transcript.
export type AgentName = "claude" | "codex";

export interface ActiveAgentSession {
  provider: AgentName;
  runtimeSessionId: string;
  agentSessionId: string | null;
  cwd: string;
  pid: number;
}

export interface AgentSessionSummary {
  id: string;
  title: string;
  lastMessage: string;
  origin: string | null;
  updatedAt: number;
  owned: boolean;
}

export interface AgentTranscriptActivityFile {
  path: string;
  additions: number;
  deletions: number;
  hunks: { index: number; header: string; additions: number; deletions: number }[];
}

export interface AgentTranscriptMessage {
  id: string;
  role: "user" | "assistant" | "activity";
  text: string;
  activityKind: "fileChange" | "command" | "backgroundReview" | "compaction" | null;
  activityTitle: string | null;
  activityDetail: string | null;
  activityOutput: string | null;
  activityStatus: string | null;
  activityFiles: AgentTranscriptActivityFile[];
  imagePaths: string[];
  agentLabel: string | null;
  agentId: string | null;
  agentActive: boolean | null;
  occurredAt: string;
}

export interface AgentTranscriptSnapshot {
  revision: number;
  messages: AgentTranscriptMessage[];
}

export interface RecentAgentSessionsQuery {
  agent: AgentName;
  cwd: string;
  // The sessions this application started, which the answer marks as `owned`.
  ownedSessionIds: string[];
  searchQuery: string | null;
  repoOnly: boolean;
  limit: number | null;
}

export const agentSessions = {
  active: () => invoke<ActiveAgentSession[]>("query_active_agent_sessions"),
  recent: (slot: string, query: RecentAgentSessionsQuery) =>
    invokeLatest<AgentSessionSummary[]>(slot, "query_recent_agent_sessions", { ...query }),
  // `forceSubagentScan` reads the sub-agents' files now instead of at the next periodic scan.
  transcript: (
    slot: string,
    agent: AgentName,
    sessionId: string,
    knownRevision: number | null,
    forceSubagentScan = false,
  ) =>
    invokeLatest<AgentTranscriptSnapshot>(slot, "read_agent_session_messages", {
      agent,
      sessionId,
      knownRevision,
      forceSubagentScan,
    }),
  // The session the agent created in `cwd` since `startedAfter` (ms since the epoch), or null.
  latest: (agent: AgentName, cwd: string, startedAfter: number) =>
    invoke<string | null>("query_latest_agent_session", { agent, cwd, startedAfter: Math.max(0, Math.floor(startedAfter)) }),
  // Whether the agent still has the session's file.
  exists: (agent: AgentName, cwd: string, sessionId: string) =>
    invoke<boolean>("query_agent_session_exists", { agent, cwd, sessionId }),
  // Runs the agent's own program in a console terminal, resuming a session when given.
  startInTerminal: (sessionId: string, cwd: string, agent: AgentName, resumeSessionId: string | null) =>
    invoke<null>("start_agent_session", { sessionId, cwd, agent, resumeSessionId }),
};

// The desktop the window runs on: its platform and its clock and date
// conventions (null where the desktop does not say), the main window's reveal
// once the interface is ready, and the maker's support page.
export interface RuntimePlatform {
  os: string;
  arch: string;
}

export const desktop = {
  runtimePlatform: () => invoke<RuntimePlatform>("runtime_platform"),
  usesTwentyFourHourTime: () => invoke<boolean | null>("system_uses_24_hour_time"),
  shortDateOrder: () => invoke<string | null>("system_short_date_order"),
  showMainWindow: () => invoke<null>("show_main_window"),
  openSupportUrl: (url: string) => invoke<null>("open_support_url", { url }),
};

// Opens a web address in the desktop's browser.
export const openExternalUrl = (url: string) => invoke<null>("open_external_url", { url });
// A local file named in an agent's text (absolute, or under "~/"): opened with
// the desktop's program for it, or shown in its folder.
export const openLocalFile = (path: string) => invoke<null>("open_local_file", { path });
export const revealLocalFile = (path: string) => invoke<null>("reveal_local_file", { path });
// Opens a page of the hosting provider (https on its own web host only).
export const openHostingUrl = (url: string) => invoke<null>("open_hosting_url", { url });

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
