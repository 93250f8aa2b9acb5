// The repository's linked worktrees.

import { invoke } from "./invoke";
import type { FilePathArgument, OpenRepositoryPayload, WorktreeSummary } from "../records";

export interface NewWorktree {
  parent: string;
  directoryName: string;
  branch: string;
  remote: string | null;
  newBranch: string | null;
}

export const worktreeCommands = {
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
};
