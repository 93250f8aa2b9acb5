// The console's log of Git operations, and cancelling a running one.

import { invoke } from "./invoke";
import type { GitOperationLogEntry } from "../records";

export const operationLogCommands = {
  queryGitOperationLog: (path: string) =>
    invoke<GitOperationLogEntry[]>("query_git_operation_log", { path }),
  clearGitOperationLog: (path: string) => invoke<null>("clear_git_operation_log", { path }),
  cancelGitOperation: (path: string, id: number) =>
    invoke<boolean>("cancel_git_operation", { path, id }),
};
