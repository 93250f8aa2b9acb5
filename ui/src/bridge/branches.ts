// Branches, tags and merges.

import { invoke } from "./invoke";
import type {
  ActionResult,
  BranchCheckoutMode,
  BranchCheckoutPlan,
  BranchCheckoutResult,
  BranchDeletePlan,
  BranchUpstream,
  BranchUpstreamResetPlan,
  MergeMode,
  MergePlan,
  MergeResult,
  ScopedTagPushPlan,
  TagShorthandResolution,
  TagsOnCommitPlan,
  TagsOnCommitPushResult,
} from "../action_records";
import type { RepositorySummary } from "../records";

export const branchCommands = {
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
};

export const tagCommands = {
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
};

export const mergeCommands = {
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
};
