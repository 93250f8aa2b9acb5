// A working-tree entry for tests: a modified, unstaged file unless `change`
// says otherwise.

import type { WorkingTreeEntry } from "../records";

export const testEntry = (path: string, change: Partial<WorkingTreeEntry> = {}): WorkingTreeEntry => ({
  path,
  pathBytes: null,
  oldPath: null,
  indexStatus: null,
  worktreeStatus: "M",
  staged: false,
  unstaged: true,
  untracked: false,
  conflicted: false,
  ignored: false,
  submodule: false,
  stagedAdditions: null,
  stagedDeletions: null,
  unstagedAdditions: 1,
  unstagedDeletions: 0,
  ...change,
});
