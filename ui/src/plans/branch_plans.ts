// The planned actions of branches: checking out, deleting, resetting to the
// upstream, merging into the checked-out branch or into another branch, and
// rebasing the checked-out branch or another one.

import { branchCommands, mergeCommands } from "../bridge/branches";
import { historyActionCommands } from "../bridge/history_actions";
import type {
  BranchCheckoutMode,
  BranchCheckoutPlan,
  BranchCheckoutResult,
  BranchDeletePlan,
  BranchUpstreamResetPlan,
  MergeMode,
  MergePlan,
  RebasePlan,
} from "../action_records";
import {
  carriedReview,
  dirtyBlock,
  emptyReview,
  fileSummary,
  keptStashOutcome,
  plural,
  short,
  type Answer,
  type Choice,
  type PlannedAction,
} from "./review_model";

// Checking out a branch; with a remote, against that remote's branch of the
// same name. Besides what the plan allows, a local branch that differs from
// the remote one can always be checked out as it is.
export type CheckoutChoice = BranchCheckoutMode | "localAsItIs";

export function checkoutChoices(plan: BranchCheckoutPlan): Choice<CheckoutChoice>[] {
  if (plan.checkedOutWorktree !== null) return [];
  const remoteBranch = `${plan.remote}/${plan.branch}`;
  const asItIs: Choice<CheckoutChoice> = {
    value: "localAsItIs",
    label: `Check out local ${plan.branch} as it is`,
    detail: `Leave ${plan.branch} where it is; ${remoteBranch} is not applied.`,
  };
  switch (plan.relationship) {
    case "localOnly":
    case "upToDate":
      return [{ value: "checkout", label: `Check out ${plan.branch}`, detail: "Switch to the branch." }];
    case "remoteOnly":
      return [
        {
          value: "trackRemote",
          label: `Create ${plan.branch} tracking ${remoteBranch}`,
          detail: "Fetch the remote branch, create a local branch that tracks it and switch to it.",
        },
      ];
    case "fastForward":
      return [
        {
          value: "fastForward",
          label: `Check out and fast-forward to ${remoteBranch}`,
          detail: `${plural(plan.remoteAhead, "commit")} from ${remoteBranch} arrive.`,
        },
        asItIs,
      ];
    case "localAhead":
    case "diverged":
      return [
        asItIs,
        {
          value: "resetToRemote",
          label: `Check out and reset to ${remoteBranch}`,
          detail: `${plural(plan.localAhead, "commit")} only on local ${plan.branch} are thrown away.`,
          danger: true,
        },
      ];
  }
}

export function checkoutAction(
  path: string,
  branch: string,
  remote: string | null,
): PlannedAction<BranchCheckoutPlan, CheckoutChoice> {
  return {
    title: remote === null ? `Check out ${branch}` : `Check out ${remote}/${branch}`,
    effect: "local",
    plan: () => branchCommands.planBranchCheckout(path, branch, remote),
    review: (plan) => {
      const review = emptyReview();
      const where = plan.remote === null ? "" : ` against ${plan.remote}/${plan.branch}`;
      review.lines.push(RELATIONSHIP_TEXT[plan.relationship](plan) + where + ".");
      // Git carries changes the switch does not meet; the others go
      // through a stash (see the checkout's execution).
      carriedReview(
        review,
        plan.carriedPaths,
        plan.touchedPaths,
        "switch",
        "the switch keeps them where it can, otherwise they are stashed before it and restored after it",
      );
      if (plan.checkedOutWorktree !== null) {
        review.warnings.push(`${plan.branch} is checked out in the worktree at ${plan.checkedOutWorktree.path}.`);
      }
      return review;
    },
    choices: checkoutChoices,
    nothingToDo: (plan) => `${plan.branch} cannot be checked out here while another worktree has it.`,
    execute: (plan, choice) =>
      choice === "localAsItIs"
        ? branchCommands.executeBranchCheckout(path, plan.branch, null, "checkout")
        : branchCommands.executeBranchCheckout(path, plan.branch, plan.remote, choice),
    outcome: checkoutOutcome,
  };
}

const RELATIONSHIP_TEXT: Record<BranchCheckoutPlan["relationship"], (plan: BranchCheckoutPlan) => string> = {
  // Planned without a remote: the review compares with nothing, so it only
  // says what happens.
  localOnly: (plan) => `HEAD switches to ${plan.branch}`,
  remoteOnly: (plan) => `${plan.branch} does not exist here yet`,
  upToDate: (plan) => `${plan.branch} is up to date`,
  fastForward: (plan) => `${plan.branch} is ${plural(plan.remoteAhead, "commit")} behind`,
  localAhead: (plan) => `${plan.branch} is ${plural(plan.localAhead, "commit")} ahead`,
  diverged: (plan) =>
    `${plan.branch} has ${plural(plan.localAhead, "commit")} of its own and lacks ${plural(plan.remoteAhead, "commit")}`,
};

// What the user should know after a checkout: local changes were stashed.
export function checkoutOutcome(answer: Answer): string | null {
  const result = answer as BranchCheckoutResult;
  if (!result?.stashed) return null;
  const kept = keptStashOutcome(answer, "checkout");
  if (kept !== null) return kept;
  return result.repository.repositoryState === "clean"
    ? "Local changes were stashed before the checkout and restored after it."
    : "Local changes were stashed before the checkout; restoring them stopped on conflicts, so the stash was kept.";
}

export function deleteBranchAction(path: string, branch: string): PlannedAction<BranchDeletePlan, boolean> {
  return {
    title: `Delete ${branch}`,
    effect: "local",
    plan: () => branchCommands.planBranchDeletion(path, branch),
    review: (plan) => {
      const review = emptyReview();
      review.lines.push(`${plan.branch} points at ${short(plan.target)}.`);
      if (plan.uniqueCommits > 0) {
        review.warnings.push(
          `${plural(plan.uniqueCommits, "commit")} on ${plan.branch} ${plan.uniqueCommits === 1 ? "is" : "are"} on no other branch; Undo can restore the branch.`,
        );
      } else {
        review.lines.push(plan.mergedIntoHead ? "Its commits are merged into HEAD." : "Its commits are on other branches.");
      }
      if (plan.worktree !== null) {
        review.warnings.push(`The worktree at ${plan.worktree.path} that has it checked out is removed too; that cannot be undone.`);
      }
      return review;
    },
    choices: (plan) =>
      plan.current
        ? []
        : [
            {
              value: !plan.mergedIntoHead,
              label: plan.worktree !== null ? "Delete branch and worktree" : "Delete branch",
              detail: plan.mergedIntoHead ? "" : "The branch is not merged into HEAD.",
              danger: true,
            },
          ],
    nothingToDo: (plan) => `${plan.branch} is checked out here; switch to another branch first.`,
    execute: (plan, force) =>
      plan.worktree !== null
        ? branchCommands.deleteBranchAndWorktree(path, plan.branch, plan.target, plan.worktree.path, force)
        : branchCommands.deleteBranch(path, plan.branch, plan.target, force),
  };
}

export function upstreamResetAction(
  path: string,
  branch: string,
  upstream: string,
): PlannedAction<BranchUpstreamResetPlan, "reset"> {
  return {
    title: `Reset ${branch} to ${upstream}`,
    effect: "local",
    plan: () => branchCommands.planBranchUpstreamReset(path, branch, upstream),
    review: (plan) => {
      const review = emptyReview();
      review.lines.push(`${plan.branch} moves from ${short(plan.head)} to ${plan.upstream} at ${short(plan.target)}.`);
      if (plan.remoteAhead > 0) review.lines.push(`${plural(plan.remoteAhead, "commit")} arrive.`);
      if (plan.localAhead > 0) {
        review.warnings.push(`${plural(plan.localAhead, "commit")} only on ${plan.branch} are thrown away.`);
      }
      if (plan.current) review.lines.push("Local changes are stashed and restored after the reset.");
      return review;
    },
    choices: (plan) =>
      plan.head === plan.target
        ? []
        : [{ value: "reset", label: "Reset", detail: "", danger: plan.localAhead > 0 }],
    nothingToDo: (plan) => `${plan.branch} is already at ${plan.upstream}.`,
    // The plan goes back exactly as it came.
    execute: (plan) => branchCommands.executeBranchUpstreamReset(path, plan),
  };
}

// Merge modes a plan allows, for a merge into the checked-out branch.
export function mergeChoices(
  plan: MergePlan,
  context: { headOnBranch: boolean; sourceIsLocalBranch: boolean },
): Choice<MergeMode>[] {
  if (plan.kind === "alreadyUpToDate") return [];
  const name = plan.targetName;
  const choices: Choice<MergeMode>[] = [];
  if (plan.kind === "fastForward") {
    choices.push({ value: "default", label: "Fast-forward", detail: `Move HEAD to ${name}; no new commit.` });
    choices.push({ value: "noFastForward", label: "Merge commit", detail: "Always create a merge commit." });
  } else {
    choices.push({
      value: "default",
      label: "Merge commit",
      detail: plan.kind === "conflict" ? "Stops on the conflicts for you to resolve." : "Create a merge commit.",
    });
  }
  if (plan.kind !== "conflict") {
    choices.push({ value: "squashMerge", label: "Squash and commit", detail: "Commit all changes as one new commit." });
    choices.push({
      value: "intoWorkingTree",
      label: "Into working tree",
      detail: "Apply the changes to the working tree and index without committing.",
    });
  }
  if (context.headOnBranch && context.sourceIsLocalBranch) {
    choices.push({
      value: "rebaseAndMerge",
      label: "Rebase and merge",
      detail: `Rebase ${name} onto HEAD, then fast-forward; the history stays linear.`,
    });
  }
  return choices;
}

// Merge modes for a merge into a branch that is not checked out: only what
// needs no working tree, and nothing for a conflict.
export function mergeIntoBranchChoices(plan: MergePlan): Choice<MergeMode>[] {
  if (plan.kind !== "fastForward" && plan.kind !== "mergeCommit") return [];
  const choices: Choice<MergeMode>[] = [];
  if (plan.kind === "fastForward") {
    choices.push({ value: "default", label: "Fast-forward", detail: "Move the branch; no new commit." });
    choices.push({ value: "noFastForward", label: "Merge commit", detail: "Always create a merge commit." });
  } else {
    choices.push({ value: "default", label: "Merge commit", detail: "Create a merge commit." });
  }
  choices.push({ value: "squashMerge", label: "Squash and commit", detail: "Commit all changes as one new commit." });
  return choices;
}

function mergeReview(plan: MergePlan, receiving: string, blockingDirty: boolean) {
  const review = emptyReview();
  review.lines.push(
    {
      alreadyUpToDate: `${plan.targetName} is already merged into ${receiving}.`,
      fastForward: `${receiving} can fast-forward to ${plan.targetName}.`,
      mergeCommit: `${plan.targetName} and ${receiving} have diverged; they merge without conflicts.`,
      conflict: `${plan.targetName} and ${receiving} have diverged; the merge will stop on conflicts.`,
    }[plan.kind],
  );
  if (plan.kind === "conflict") review.warnings.push("The merge will conflict: you resolve the files, then continue or abort.");
  review.commits = plan.commits.length === 0 ? null : { heading: `Commits that arrive (${plan.commits.length})`, commits: plan.commits };
  review.files = fileSummary(plan);
  review.dirty = dirtyBlock(plan.dirtyPaths, blockingDirty);
  return review;
}

export function mergeAction(
  path: string,
  target: string,
  sourceName: string,
  context: { headLabel: string; headOnBranch: boolean; sourceIsLocalBranch: boolean },
): PlannedAction<MergePlan, MergeMode> {
  return {
    title: `Merge ${sourceName} into ${context.headLabel}`,
    effect: "local",
    plan: () => mergeCommands.planMerge(path, target),
    review: (plan) => mergeReview(plan, context.headLabel, true),
    choices: (plan) => mergeChoices(plan, context),
    nothingToDo: (plan) => `${plan.targetName} is already merged into ${context.headLabel}.`,
    execute: (plan, mode) => mergeCommands.executeMerge(path, target, sourceName, plan.head, plan.target, mode),
  };
}

export function mergeIntoBranchAction(
  path: string,
  destination: string,
  source: string,
): PlannedAction<MergePlan, MergeMode> {
  return {
    title: `Merge ${source} into ${destination}`,
    effect: "local",
    plan: () => mergeCommands.planMergeIntoBranch(path, destination, source),
    review: (plan) => {
      const review = mergeReview(plan, destination, false);
      review.lines.push(`${destination} is not checked out; the working tree stays as it is.`);
      return review;
    },
    choices: mergeIntoBranchChoices,
    nothingToDo: (plan) =>
      plan.kind === "conflict"
        ? `Merging ${source} into ${destination} would conflict; check out ${destination} to resolve the conflicts.`
        : `${source} is already merged into ${destination}.`,
    execute: (plan, mode) => mergeCommands.executeMergeIntoBranch(path, destination, source, plan.head, plan.target, mode),
  };
}

export function rebaseReview(plan: RebasePlan, moved: string, blockingDirty: boolean) {
  const review = emptyReview();
  review.lines.push(
    {
      alreadyUpToDate: `${moved} already contains ${plan.targetName}.`,
      fastForward: `${moved} only advances to ${plan.targetName}.`,
      rebase: `${plural(plan.commits.length, "commit")} of ${moved} ${plan.commits.length === 1 ? "is" : "are"} replayed onto ${plan.targetName} (${short(plan.target)}).`,
    }[plan.kind],
  );
  review.commits = plan.commits.length === 0 ? null : { heading: `Commits that move (${plan.commits.length})`, commits: plan.commits };
  review.files = fileSummary(plan);
  review.dirty = dirtyBlock(plan.dirtyPaths, blockingDirty);
  if (!blockingDirty && plan.dirtyPaths.length > 0) review.lines.push("Local changes are stashed and restored afterwards.");
  return review;
}

function rebaseChoices(plan: RebasePlan): Choice<"rebase">[] {
  if (plan.kind === "alreadyUpToDate") return [];
  return [{ value: "rebase", label: plan.kind === "fastForward" ? "Fast-forward" : "Rebase", detail: "" }];
}

export function rebaseAction(path: string, target: string, headLabel: string): PlannedAction<RebasePlan, "rebase"> {
  return {
    title: `Rebase ${headLabel} onto ${target}`,
    effect: "local",
    plan: () => historyActionCommands.planRebase(path, target),
    review: (plan) => rebaseReview(plan, headLabel, false),
    choices: rebaseChoices,
    nothingToDo: (plan) => `${headLabel} already contains ${plan.targetName}.`,
    execute: (plan) => historyActionCommands.executeRebase(path, target, plan.head, plan.target),
  };
}

export function rebaseBranchAction(
  path: string,
  branch: string,
  target: string,
  checkedOut: boolean,
): PlannedAction<RebasePlan, "rebase"> {
  return {
    title: `Rebase ${branch} onto ${target}`,
    effect: "local",
    plan: () => historyActionCommands.planRebaseBranch(path, branch, target),
    review: (plan) => {
      const review = rebaseReview(plan, branch, !checkedOut);
      // Git's two-argument rebase switches to the branch before replaying it.
      if (!checkedOut && plan.kind !== "alreadyUpToDate") {
        review.lines.push(`${branch} is checked out first, and the repository stays on ${branch} afterwards.`);
      }
      return review;
    },
    choices: rebaseChoices,
    nothingToDo: (plan) => `${branch} already contains ${plan.targetName}.`,
    execute: (plan) => historyActionCommands.executeRebaseBranch(path, branch, target, plan.head, plan.target),
  };
}
