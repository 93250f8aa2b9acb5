// The planned actions that talk to a remote: pulling and pushing the
// checked-out branch, and the force push of a stack of rebased branches.

import { tagCommands } from "../bridge/branches";
import { remoteCommands } from "../bridge/remotes";
import type { PullPlan, PushMode, PushPlan, ScopedTagPushPlan, StackPushPlan } from "../action_records";
import { pushOutcome } from "./action_outcomes";
import { mergeAction, rebaseAction } from "./branch_plans";
import {
  carriedReview,
  emptyReview,
  keptStashOutcome,
  plural,
  short,
  type Answer,
  type Choice,
  type PlannedAction,
  type WayForward,
} from "./review_model";

export function pullChoices(plan: PullPlan): Choice<"pull">[] {
  if (plan.upstreamTarget === null || plan.remoteAhead === 0 || plan.localAhead > 0) return [];
  return [{ value: "pull", label: "Pull", detail: `Fast-forward ${plan.branch} to ${plan.upstream}.` }];
}

// Fetches the remotes; answers whether it succeeded.
export type FetchFirst = () => Promise<boolean>;

const planned = <P, C>(action: PlannedAction<P, C>) => action as unknown as PlannedAction<unknown, unknown>;

// The two ways to bring a branch and its upstream together when each has
// commits the other lacks.
export function reconcileWays(path: string, branch: string, upstream: string): WayForward[] {
  return [
    {
      label: `Merge ${upstream} into ${branch}…`,
      detail: `A merge commit joins the commits of both.`,
      next: planned(mergeAction(path, upstream, upstream, { headLabel: branch, headOnBranch: true, sourceIsLocalBranch: false })),
    },
    {
      label: `Rebase ${branch} onto ${upstream}…`,
      detail: `${branch}'s own commits are replayed on top of ${upstream}.`,
      next: planned(rebaseAction(path, upstream, branch)),
    },
  ];
}

const diverged = (plan: { localAhead: number; remoteAhead: number; upstreamTarget: string | null }) =>
  plan.upstreamTarget !== null && plan.localAhead > 0 && plan.remoteAhead > 0;

// `fetchedBranch`: the fetch before the plan fast-forwarded the branch itself
// (a fetch moves a clean checked-out branch level with its upstream).
type FetchedPullPlan = PullPlan & { fetched: boolean; fetchedBranch?: boolean };

// `fastForwarded` answers the local branches the fetch moved.
export function pullAction(
  path: string,
  fetchFirst: FetchFirst,
  fastForwarded: () => readonly string[] = () => [],
): PlannedAction<FetchedPullPlan, "pull"> {
  return {
    title: "Pull",
    effect: "remote",
    plan: async () => {
      const fetched = await fetchFirst();
      const plan = await remoteCommands.planPull(path);
      return { ...plan, fetched, fetchedBranch: fetched && fastForwarded().includes(plan.branch) };
    },
    review: (plan) => {
      const review = emptyReview();
      review.lines.push(`${plan.branch} pulls from ${plan.upstream}.`);
      if (!plan.fetched) review.warnings.push(`The fetch failed, so this is what ${plan.upstream} had at the last fetch.`);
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
        : diverged(plan)
          ? `${plan.branch} and ${plan.upstream} have diverged, and a pull only fast-forwards: merge ${plan.upstream} into ${plan.branch}, or rebase ${plan.branch} onto it.`
          : plan.fetchedBranch === true && plan.remoteAhead === 0 && plan.localAhead === 0
            ? `The fetch already fast-forwarded ${plan.branch} to ${plan.upstream}, and its working tree with it: nothing is left to pull.`
            : `${plan.branch} is up to date with ${plan.upstream}.`,
    waysForward: (plan) => (diverged(plan) ? reconcileWays(path, plan.branch, plan.upstream) : []),
    execute: (plan) => remoteCommands.executePull(path, plan.head, plan.upstream, plan.upstreamTarget),
    outcome: (answer, plan) => pullOutcome(answer, plan),
  };
}

// What a pull did: the commits it brought (a pull only fast-forwards), and
// a stash it had to keep.
export function pullOutcome(answer: Answer, plan: PullPlan): string {
  const pulled = `Pulled ${plural(plan.remoteAhead, "commit")} (fast-forward)`;
  const kept = keptStashOutcome(answer);
  return kept === null ? pulled : `${pulled}. ${kept}`;
}

export function pushChoices(plan: PushPlan): Choice<PushMode>[] {
  const destination = `${plan.remote}/${plan.remoteBranch}`;
  const choices: Choice<PushMode>[] = [];
  if (plan.remoteAhead === 0 && (plan.localAhead > 0 || plan.upstreamTarget === null)) {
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
      detail: `Replace ${destination}; the commits listed above are taken off it, unless someone pushed since the last fetch.`,
      danger: true,
    });
  }
  return choices;
}

// Git's words for a push the remote refused because it has commits the
// branch lacks, and for a lease that no longer holds.
const REJECTED = /\[rejected\][^\n]*\((?:fetch first|non-fast-forward)\)/;
const STALE_LEASE = /\[rejected\][^\n]*\(stale info\)/;

export function pushAction(path: string, fetchFirst: FetchFirst): PlannedAction<PushPlan, PushMode> {
  const destinationOf = (plan: PushPlan) => `${plan.remote}/${plan.remoteBranch}`;
  let pushedWith: PushMode = "normal";
  return {
    title: "Push",
    effect: "remote",
    plan: () => remoteCommands.planPush(path),
    review: (plan) => {
      const review = emptyReview();
      const destination = destinationOf(plan);
      review.lines.push(`${plan.branch} (${short(plan.head)}) pushes to ${destination}.`);
      if (plan.willSetUpstream) review.lines.push(`${destination} becomes the upstream of ${plan.branch}.`);
      review.lines.push(`${plural(plan.localAhead, "commit")} to push.`);
      if (plan.remoteAhead > 0) {
        review.warnings.push(`${destination} has ${plural(plan.remoteAhead, "commit")} that ${plan.branch} lacks.`);
      }
      if (plan.forceWithLeaseAvailable) {
        review.commits = { heading: `Commits a push with lease takes off ${destination} (${plan.remoteCommits.length})`, commits: plan.remoteCommits };
      }
      return review;
    },
    choices: pushChoices,
    nothingToDo: (plan) => `${plan.branch} is up to date with ${destinationOf(plan)}.`,
    waysForward: (plan, failure) => {
      const destination = destinationOf(plan);
      if (failure !== null) {
        if (!REJECTED.test(failure) && !STALE_LEASE.test(failure)) return [];
        return [
          {
            label: "Fetch",
            detail: `Bring ${destination}'s new commits here, then review the push again.`,
            next: async () => void (await fetchFirst()),
          },
        ];
      }
      return plan.remoteAhead > 0 && plan.localAhead > 0 ? reconcileWays(path, plan.branch, destination) : [];
    },
    explainFailure: (failure, plan) => {
      const destination = destinationOf(plan);
      if (STALE_LEASE.test(failure)) {
        return `${destination} moved since the last fetch: someone pushed to it, so the lease refused to replace it. Fetch and review the push again.\n\n${failure}`;
      }
      if (REJECTED.test(failure)) {
        return `${destination} has commits that ${plan.branch} lacks: someone pushed since the last fetch. Fetch, then merge or rebase.\n\n${failure}`;
      }
      return failure;
    },
    execute: (plan, mode) => {
      pushedWith = mode;
      return remoteCommands.executePush(path, plan.head, plan.upstream, plan.upstreamTarget, mode);
    },
    outcome: (_answer, plan) => pushOutcome(plan.branch, plan.remote, plan.remoteBranch, pushedWith),
  };
}

export function stackPushAction(path: string, branch: string, remote: string): PlannedAction<StackPushPlan, "push"> {
  return {
    title: `Push the stack of ${branch}`,
    effect: "remote",
    plan: () => remoteCommands.planStackPush(path, branch, remote),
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
    execute: (plan) => remoteCommands.executeStackPush(path, plan),
  };
}

// The tags of the last hour that the remote lacks: listed before anything is
// pushed, so a tag that only looks new (a fetch just wrote it) can be seen.
export function recentTagPushAction(path: string, remote: string): PlannedAction<ScopedTagPushPlan, "push"> {
  return {
    title: `Push the tags of the last hour to ${remote}`,
    effect: "remote",
    plan: () => tagCommands.planRecentTagPush(path, remote),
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
    execute: (plan) => tagCommands.pushRecentTags(path, plan.remote, plan),
  };
}
