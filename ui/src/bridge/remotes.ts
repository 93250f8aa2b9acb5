// Remotes: pulling, pushing and fetching, the remotes themselves, and the
// local tags that differ from a remote's.

import { invoke } from "./invoke";
import type {
  ActionResult,
  PullPlan,
  PushMode,
  PushPlan,
  StackPushPlan,
} from "../action_records";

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

export const remoteCommands = {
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
};
