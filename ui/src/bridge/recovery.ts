// Recovering from an interrupted Git operation, and the reflog.

import { invoke } from "./invoke";
import type {
  ActionResult,
  OperationRecoveryPlan,
  RecoverableState,
  RecoveryAction,
  ReflogEntry,
} from "../action_records";

export const recoveryCommands = {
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
