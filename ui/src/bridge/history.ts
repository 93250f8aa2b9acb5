// The history and what the review pane shows of it: references, pages of
// commits, searches, a commit's or a comparison's files and patches, blame,
// and undo and redo. The queries that take `generation` are given a slot: a
// newer request of the same slot makes older answers stale.

import { invoke, invokeGeneration, invokeLatest } from "./invoke";
import type {
  ChangedFile,
  CommitDetailsPayload,
  CommitFilePatchPayload,
  CommitHistoryPage,
  CommitSearchPayload,
  FilePathArgument,
  LineBlamePayload,
  PatchWhitespace,
  ReferenceQueryResponse,
  UndoActionResult,
  UndoSteps,
} from "../records";

export interface HistoryQuery {
  path: string;
  query: string;
  cursor: string | null;
  limit: number | null;
  pinnedBranches: string[];
  // Tags an earlier page of the view walked beyond the listing's roots.
  tagRoots?: string[];
}

export interface AnchoredHistoryQuery {
  path: string;
  query: string;
  target: string;
  limit: number | null;
  pinnedBranches: string[];
  tagRoots?: string[];
}

export interface SearchQuery {
  path: string;
  query: string;
  searchQuery: string;
  includeBody: boolean;
  pinnedBranches: string[];
}

export interface PatchOptions {
  whitespace: PatchWhitespace;
  contextLines: number | null;
}

// A changed file as the patch commands take it: each name as its bytes when
// it is not valid UTF-8, else as its text.
export type PatchFile = Pick<ChangedFile, "path" | "pathBytes" | "oldPath" | "oldPathBytes">;

export function patchFileArguments(file: PatchFile): {
  filePath: FilePathArgument;
  oldPath: FilePathArgument | null;
} {
  return {
    filePath: file.pathBytes ? { bytes: file.pathBytes } : file.path,
    oldPath: file.oldPathBytes ? { bytes: file.oldPathBytes } : file.oldPath,
  };
}

export const historyCommands = {
  queryRepositoryReferences: (slot: string, path: string, query: string) =>
    invokeLatest<ReferenceQueryResponse>(slot, "query_repository_references", { path, query }),
  // Pages do not wait for slow line counts: those follow as the line-counts event.
  queryCommitHistory: (slot: string, request: HistoryQuery) =>
    invokeGeneration<CommitHistoryPage>(slot, "query_commit_history", { ...request, countsFollow: true }),
  queryAnchoredCommitHistory: (slot: string, request: AnchoredHistoryQuery) =>
    invokeGeneration<CommitHistoryPage>(slot, "query_anchored_commit_history", { ...request, countsFollow: true }),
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
    file: PatchFile,
    options: PatchOptions,
  ) =>
    invokeGeneration<CommitFilePatchPayload>(slot, "query_commit_file_patch", {
      path,
      commit,
      parent,
      ...patchFileArguments(file),
      whitespace: options.whitespace,
      contextLines: options.contextLines,
    }),
  queryCompareFilePatch: (
    slot: string,
    path: string,
    base: string,
    target: string,
    file: PatchFile,
    options: PatchOptions,
  ) =>
    invokeGeneration<CommitFilePatchPayload>(slot, "query_compare_file_patch", {
      path,
      base,
      target,
      ...patchFileArguments(file),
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
};

// Undo and redo of the journal's entries.
export const undoCommands = {
  executeUndoAction: (path: string) => invoke<UndoActionResult>("execute_undo_action", { path }),
  executeRedoAction: (path: string) => invoke<UndoActionResult>("execute_redo_action", { path }),
  queryUndoSteps: (path: string) => invoke<UndoSteps>("query_undo_steps", { path }),
};
