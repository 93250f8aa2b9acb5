// Before a workflow runs on a branch: the remote must have the branch's
// current commit. When it lacks it, the plan is kept for the dialog to show,
// and the push of exactly the reviewed commit runs on confirmation.

import { errorText } from "../bridge/invoke";
import { remoteCommands, type WorkflowBranchPushPlan } from "../bridge/remotes";
import { Store } from "../state/store";

export interface WorkflowBranchPushState {
  plan: WorkflowBranchPushPlan | null;
  busy: boolean;
  error: string | null;
  // The check itself failed (the remote could not be asked): the user may
  // run without it, knowingly.
  unchecked: boolean;
}

export function pushSentence(plan: WorkflowBranchPushPlan): string {
  const lacking =
    plan.unpushedCommits === null
      ? "your latest commits"
      : plan.unpushedCommits === 1
        ? "1 commit of yours"
        : `${plan.unpushedCommits} commits of yours`;
  return `${plan.remote} does not have ${plan.branch} at ${plan.head.slice(0, 8)}: the workflow would run without ${lacking}. Push ${plan.branch} to ${plan.remote} first.`;
}

export class WorkflowBranchPush extends Store<WorkflowBranchPushState> {
  constructor(
    readonly path: string,
    readonly remote: string,
  ) {
    super({ plan: null, busy: false, error: null, unchecked: false });
  }

  // Whether the run can go ahead: a tag, a branch with no local copy, or one
  // the remote has at its commit. Otherwise the plan waits for confirmation.
  async ready(reference: string): Promise<boolean> {
    if (!reference.startsWith("refs/heads/") || this.get().unchecked) return true;
    this.set({ busy: true, error: null, plan: null });
    try {
      const plan = await remoteCommands.planWorkflowBranchPush(this.path, reference.slice("refs/heads/".length), this.remote);
      const needed = plan !== null && plan.needsPush;
      this.set({ busy: false, plan: needed ? plan : null });
      return !needed;
    } catch (reason) {
      const branch = reference.slice("refs/heads/".length);
      this.set({
        busy: false,
        unchecked: true,
        error: `Could not check whether ${this.remote} has ${branch} at its current commit: ${errorText(reason)}`,
      });
      return false;
    }
  }

  // Forgets the outcome of a check, when another reference is chosen.
  reset(): void {
    this.set({ plan: null, error: null, unchecked: false });
  }

  // Pushes the commit the plan showed; answers whether it went.
  async push(): Promise<boolean> {
    const plan = this.get().plan;
    if (plan === null) return false;
    this.set({ busy: true, error: null });
    try {
      await remoteCommands.pushWorkflowBranch(this.path, plan.branch, plan.remote, plan.head);
      this.set({ busy: false, plan: null });
      return true;
    } catch (reason) {
      this.set({ busy: false, error: errorText(reason) });
      return false;
    }
  }
}
