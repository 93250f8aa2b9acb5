// The working tree: its status and file tree, patches of its files, staging,
// discarding and editing lines, conflicts, the commit, and its files on disk.

import { invoke, invokeGeneration } from "./invoke";
import type {
  CommitFilePatchPayload,
  CommitOptions,
  CommitWorkingTreePayload,
  ConflictResolutionChoice,
  ConflictResolutionPayload,
  FilePathArgument,
  LineMovePlacement,
  RepositoryFileTreePayload,
  WorkingTreeEditableLineSelection,
  WorkingTreeHunkAction,
  WorkingTreePatchLineSelection,
  WorkingTreeStatusAnswer,
  WorktreeImagePreview,
} from "../records";
import type { PatchOptions } from "./history";

export const workingTreeCommands = {
  // The preview's bytes may be an SVG document ("image/svg+xml"): show it
  // only as the source of an <img>, never as markup in the page.
  loadWorktreeImagePreview: (path: string, filePath: string) =>
    invoke<WorktreeImagePreview>("load_worktree_image_preview", { path, filePath }),
  openWorktreeFile: (path: string, filePath: string, idePath: string | null) =>
    invoke<null>("open_worktree_file", { path, filePath, lineNumber: null, idePath }),
  revealWorktreeFile: (path: string, filePath: string) =>
    invoke<null>("reveal_worktree_file", { path, filePath }),

  // With the fingerprint of the answer the page holds, an unchanged status
  // answers only that it is unchanged.
  queryWorkingTreeStatus: (slot: string, path: string, knownFingerprint: string | null = null) =>
    invokeGeneration<WorkingTreeStatusAnswer>(slot, "query_working_tree_status", { path, knownFingerprint }),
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
};
