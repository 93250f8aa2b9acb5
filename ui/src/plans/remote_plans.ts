// The planned actions that talk to a remote: pulling and pushing the
// checked-out branch, and the force push of a stack of rebased branches.

import { actions } from "../bridge";
import type { PullPlan, PushMode, PushPlan, ScopedTagPushPlan, StackPushPlan } from "../action_records";
import {
  carriedReview,
  emptyReview,
  keptStashOutcome,
  plural,
  short,
  type Choice,
  type PlannedAction,
} from "./review_model";

export function pullChoices(plan: PullPlan): Choice<"pull">[] {
  if (plan.upstreamTarget === null || plan.remoteAhead === 0 || plan.localAhead > 0) return [];
  return [{ value: "pull", label: "Pull", detail: `Fast-forward ${plan.branch} to ${plan.upstream}.` }];
}

export function pullAction(path: string): PlannedAction<PullPlan, "pull"> {
  return {
    title: "Pull",
    effect: "remote",
    plan: () => actions.planPull(path),
    review: (plan) => {
      const review = emptyReview();
      review.lines.push(`${plan.branch} pulls from ${plan.upstream}.`);
      if (plan.upstreamTarget === null) {
        review.warnings.push(`${plan.upstream} is not known here yet; fetch first.`);
      } else {
        review.lines.push(
          `${plural(plan.remoteAhead, "commit")} to pull; ${plural(plan.localAhead, "commit")} of ${plan.branch} not on ${plan.upstream}.`,
        );
      }
      carriedReview(review, plan.dirtyPaths, plan.touchedPaths, "pull");
      return review;
    },
    choices: pullChoices,
    nothingToDo: (plan) =>
      plan.upstreamTarget === null
        ? `${plan.upstream} is not known here yet; fetch first.`
        : plan.localAhead > 0 && plan.remoteAhead > 0
          ? `${plan.branch} and ${plan.upstream} have diverged; a pull only fast-forwards. Merge or rebase onto ${plan.upstream} instead.`
          : `${plan.branch} is up to date with ${plan.upstream}.`,
    execute: (plan) => actions.executePull(path, plan.head, plan.upstream, plan.upstreamTarget),
    outcome: keptStashOutcome,
  };
}

export function pushChoices(plan: PushPlan): Choice<PushMode>[] {
  const destination = `${plan.remote}/${plan.remoteBranch}`;
  const choices: Choice<PushMode>[] = [];
  if (plan.remoteAhead === 0 && plan.localAhead > 0) {
    choices.push({
      value: "normal",
      label: "Push",
      detail: plan.willSetUpstream ? `Push and track ${destination}.` : `Push to ${destination}.`,
    });
  }
  if (plan.forceWithLeaseAvailable) {
    choices.push({
      value: "forceWithLease",
      label: "Force push with lease",
      detail: `Replace ${destination}; ${plural(plan.remoteAhead, "commit")} there are lost unless someone pushed since the last fetch.`,
      danger: true,
    });
  }
  return choices;
}

export function pushAction(path: string): PlannedAction<PushPlan, PushMode> {
  return {
    title: "Push",
    effect: "remote",
    plan: () => actions.planPush(path),
    review: (plan) => {
      const review = emptyReview();
      const destination = `${plan.remote}/${plan.remoteBranch}`;
      review.lines.push(`${plan.branch} (${short(plan.head)}) pushes to ${destination}.`);
      if (plan.willSetUpstream) review.lines.push(`${destination} becomes the upstream of ${plan.branch}.`);
      review.lines.push(`${plural(plan.localAhead, "commit")} to push.`);
      if (plan.remoteAhead > 0) {
        review.warnings.push(`${destination} has ${plural(plan.remoteAhead, "commit")} that ${plan.branch} lacks.`);
      }
      return review;
    },
    choices: pushChoices,
    nothingToDo: (plan) => `${plan.branch} is up to date with ${plan.remote}/${plan.remoteBranch}.`,
    execute: (plan, mode) => actions.executePush(path, plan.head, plan.upstream, plan.upstreamTarget, mode),
  };
}

export function stackPushAction(path: string, branch: string, remote: string): PlannedAction<StackPushPlan, "push"> {
  return {
    title: `Push the stack of ${branch}`,
    effect: "remote",
    plan: () => actions.planStackPush(path, branch, remote),
    review: (plan) => {
      const review = emptyReview();
      review.lines.push(`The stack above ${plan.rootBranch} (${short(plan.rootTarget)}) is force-pushed with lease to ${plan.remote}:`);
      for (const entry of plan.branches) {
        review.lines.push(`${entry.branch}: ${short(entry.remoteTarget)} → ${short(entry.head)}`);
      }
      return review;
    },
    choices: (plan) => [
      {
        value: "push",
        label: `Force push ${plural(plan.branches.length, "branch", "branches")} with lease`,
        detail: "",
        danger: true,
      },
    ],
    // The plan goes back exactly as it came.
    execute: (plan) => actions.executeStackPush(path, plan),
  };
}

// The tags of the last hour that the remote lacks: listed before anything is
// pushed, so a tag that only looks new (a fetch just wrote it) can be seen.
export function recentTagPushAction(path: string, remote: string): PlannedAction<ScopedTagPushPlan, "push"> {
  return {
    title: `Push the tags of the last hour to ${remote}`,
    effect: "remote",
    plan: () => actions.planRecentTagPush(path, remote),
    review: (plan) => {
      const review = emptyReview();
      if (plan.tags.length > 0) {
        review.lines.push(`${plural(plan.tags.length, "tag")} made in the last hour ${plan.tags.length === 1 ? "is" : "are"} not on ${plan.remote} yet.`);
        review.commits = {
          heading: `Tags to push (${plan.tags.length})`,
          commits: plan.tags.map((tag) => ({ id: tag.object, subject: tag.name })),
        };
      }
      return review;
    },
    choices: (plan) =>
      plan.tags.length === 0 ? [] : [{ value: "push", label: `Push ${plural(plan.tags.length, "tag")}`, detail: "" }],
    nothingToDo: (plan) => `Every tag made in the last hour is on ${plan.remote} already.`,
    execute: (plan) => actions.pushRecentTags(path, plan.remote, plan),
  };
}
