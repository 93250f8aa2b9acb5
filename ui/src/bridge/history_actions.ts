// The actions on the history's commits and the plans shown before them:
// reset, fast-forward, cherry-pick, revert, rebase, and the rewrites (drop,
// reorder, squash, fixup, editing a message, the interactive rebase).

import { invoke } from "./invoke";
import type {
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
  RebasePlan,
  ResetMode,
  ResetPlan,
  RevertPlan,
  TodoItem,
} from "../action_records";

export const historyActionCommands = {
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
  // Whether HEAD is each of the commits or reaches it: where a rewrite of
  // HEAD's history can take them.
  headReachesCommits: (path: string, commits: string[]) =>
    invoke<boolean>("query_head_reaches_commits", { path, commits }),
  planCommitMessageEdit: (path: string, commit: string) =>
    invoke<CommitMessageEditPlan>("plan_commit_message_edit", { path, commit }),
  editCommitMessage: (path: string, commit: string, expectedHead: string, title: string, description: string) =>
    invoke<HistoryActionResult>("edit_commit_message", { path, commit, expectedHead, title, description }),
};
