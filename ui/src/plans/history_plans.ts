// The planned actions on commits of the history: reset, fast-forward,
// cherry-pick and revert, a selection's cherry-pick or rebase, and the
// rewrites of the checked-out branch (drop, reorder, fixup, edit).

import { historyActionCommands } from "../bridge/history_actions";
import type {
  CherryPickPlan,
  CherryPickSelectionPlan,
  CommitReorderPlacement,
  CommitReorderPlan,
  DropCommitPlan,
  FastForwardPlan,
  InteractiveRebaseAction,
  InteractiveRebaseActionPlan,
  RebasePlan,
  ResetMode,
  ResetPlan,
  RevertPlan,
} from "../action_records";
import { pickOutcome } from "./action_outcomes";
import { rebaseReview } from "./branch_plans";
import { dirtyBlock, emptyReview, fileSummary, plural, short, type Choice, type PlannedAction, type WayForward } from "./review_model";

// A hard reset throws away the local changes to tracked files (and any
// untracked file the target holds in its place); other untracked files stay.
export function resetChoices(plan: ResetPlan): Choice<ResetMode>[] {
  const kept = plan.keptUntrackedPaths.length;
  const lost = plan.dirtyPaths.length - kept;
  const hard = [
    "Match the commit exactly",
    ...(lost > 0 ? [`changes to ${plural(lost, "local path")} are thrown away`] : []),
    ...(kept > 0 ? [`${plural(kept, "untracked file")} ${kept === 1 ? "is" : "are"} kept`] : []),
  ];
  return [
    { value: "soft", label: "Soft", detail: "Keep all changes staged." },
    { value: "mixed", label: "Mixed", detail: "Keep all changes, unstaged.", preferred: true },
    { value: "hard", label: "Hard", detail: `${hard.join("; ")}.`, danger: true },
  ];
}

export function resetAction(path: string, target: string): PlannedAction<ResetPlan, ResetMode> {
  return {
    title: `Reset to ${short(target)}`,
    effect: "local",
    plan: () => historyActionCommands.planReset(path, target),
    review: (plan) => {
      const review = emptyReview();
      review.lines.push(`HEAD moves from ${short(plan.head)} to ${short(plan.target)} “${plan.subject}”.`);
      if (!plan.targetReachableFromHead) review.warnings.push("The commit is not an ancestor of HEAD.");
      review.commits =
        plan.commits.length === 0 ? null : { heading: `Commits that leave the branch (${plan.commits.length})`, commits: plan.commits };
      review.files = fileSummary(plan);
      review.dirty = dirtyBlock(plan.dirtyPaths, false);
      review.copy = { label: "To go back afterwards", text: plan.recoveryCommand };
      return review;
    },
    choices: resetChoices,
    execute: (plan, mode) => historyActionCommands.executeReset(path, plan.target, plan.head, mode),
    // A reset leaves no undo entry: its way back is the command the plan gave.
    outcome: (_answer, plan) => `Reset to ${short(plan.target)}; Undo does not take a reset back. To go back: ${plan.recoveryCommand}`,
  };
}

export function fastForwardAction(path: string, target: string): PlannedAction<FastForwardPlan, "fastForward"> {
  return {
    title: `Fast-forward to ${short(target)}`,
    effect: "local",
    plan: () => historyActionCommands.planFastForward(path, target),
    review: (plan) => {
      const review = emptyReview();
      review.lines.push(
        plan.fastForwardPossible
          ? `${plan.branch} moves forward to ${short(plan.target)} “${plan.subject}”.`
          : `${plan.branch} cannot fast-forward to ${short(plan.target)}.`,
      );
      review.commits = plan.commits.length === 0 ? null : { heading: `Commits that arrive (${plan.commits.length})`, commits: plan.commits };
      review.files = fileSummary(plan);
      review.dirty = dirtyBlock(plan.dirtyPaths, true);
      return review;
    },
    choices: (plan) => (plan.fastForwardPossible ? [{ value: "fastForward", label: "Fast-forward", detail: "" }] : []),
    nothingToDo: (plan) =>
      plan.target === plan.head
        ? `${plan.branch} is already at ${short(plan.target)}.`
        : `${plan.branch} is not an ancestor of ${short(plan.target)}.`,
    execute: (plan) => historyActionCommands.executeFastForward(path, plan.target, plan.head, plan.target),
  };
}

// A merge commit is picked against the parent the user chooses, and the plan
// is made against that parent, so the files reviewed are the changes applied.
// Its first plan, against no parent yet, offers one way on per parent and
// nothing to run; a plan against a parent runs with that parent and offers
// the other parents as ways on.
export function parentChoices(plan: CherryPickPlan | RevertPlan, verb: string): Choice<number | null>[] {
  if (plan.parents.length < 2) return [{ value: null, label: verb, detail: "" }];
  if (plan.mainline === null) return [];
  return [{ value: plan.mainline, label: `${verb} against parent ${plan.mainline}`, detail: "" }];
}

function parentWays(
  plan: CherryPickPlan | RevertPlan,
  verb: string,
  action: (mainline: number) => PlannedAction<unknown, unknown>,
): WayForward[] {
  if (plan.parents.length < 2) return [];
  return plan.parents.flatMap((parent, index) =>
    index + 1 === plan.mainline
      ? []
      : [
          {
            label: `${verb} against parent ${index + 1}`,
            detail: `Review the changes relative to ${short(parent)}${index === 0 ? " (the branch merged into)" : ""}.`,
            next: action(index + 1),
          },
        ],
  );
}

function pickReview(plan: CherryPickPlan | RevertPlan, line: string) {
  const review = emptyReview();
  review.lines.push(line);
  if (plan.parents.length > 1 && plan.mainline !== null) {
    review.lines.push(`A merge commit: its changes are taken against parent ${plan.mainline} (${short(plan.parents[plan.mainline - 1])}).`);
  }
  review.files = fileSummary(plan);
  review.dirty = dirtyBlock(plan.dirtyPaths, true);
  return review;
}

const NO_PARENT_YET = "A merge commit: choose the parent its changes are taken against.";

export function cherryPickAction(path: string, commit: string, mainline: number | null = null): PlannedAction<CherryPickPlan, number | null> {
  return {
    title: `Cherry-pick ${short(commit)}`,
    effect: "local",
    plan: () => historyActionCommands.planCherryPick(path, commit, mainline),
    review: (plan) => {
      const review = pickReview(plan, `“${plan.subject}” is applied on top of HEAD as a new commit.`);
      if (plan.alreadyReachable) review.warnings.push("The commit is already part of HEAD.");
      return review;
    },
    choices: (plan) => parentChoices(plan, "Cherry-pick"),
    nothingToDo: () => NO_PARENT_YET,
    waysForward: (plan, failure) =>
      failure === null ? parentWays(plan, "Cherry-pick", (parent) => cherryPickAction(path, commit, parent) as PlannedAction<unknown, unknown>) : [],
    execute: (plan, chosen) => historyActionCommands.executeCherryPick(path, plan.commit, plan.head, chosen),
    outcome: (answer, plan) => pickOutcome("cherryPick", [plan.commit], answer),
  };
}

export function revertAction(path: string, commit: string, mainline: number | null = null): PlannedAction<RevertPlan, number | null> {
  return {
    title: `Revert ${short(commit)}`,
    effect: "local",
    plan: () => historyActionCommands.planRevert(path, commit, mainline),
    review: (plan) => {
      const review = pickReview(plan, `A new commit undoes the changes of “${plan.subject}”.`);
      if (!plan.reachableFromHead) review.warnings.push("The commit is not part of HEAD.");
      return review;
    },
    choices: (plan) => parentChoices(plan, "Revert"),
    nothingToDo: () => NO_PARENT_YET,
    waysForward: (plan, failure) =>
      failure === null ? parentWays(plan, "Revert", (parent) => revertAction(path, commit, parent) as PlannedAction<unknown, unknown>) : [],
    execute: (plan, chosen) => historyActionCommands.executeRevert(path, plan.commit, plan.head, chosen),
    outcome: (answer, plan) => pickOutcome("revert", [plan.commit], answer),
  };
}

export function cherryPickSelectionAction(path: string, commits: string[]): PlannedAction<CherryPickSelectionPlan, "pick"> {
  return {
    title: `Cherry-pick ${plural(commits.length, "commit")}`,
    effect: "local",
    plan: () => historyActionCommands.planCherryPickSelection(path, commits),
    review: (plan) => {
      const review = emptyReview();
      review.lines.push("The commits are applied on top of HEAD in this order.");
      review.commits = {
        heading: `Commits to apply (${plan.commits.length})`,
        commits: plan.commits.map((pick) => ({ id: pick.commit, subject: pick.subject })),
      };
      review.dirty = dirtyBlock(plan.commits[0]?.dirtyPaths ?? [], true);
      return review;
    },
    choices: () => [{ value: "pick", label: "Cherry-pick", detail: "" }],
    // The commits go back in the order the plan will apply them.
    execute: (plan) =>
      historyActionCommands.executeCherryPickSelection(
        path,
        plan.commits.map((pick) => pick.commit),
        plan.head,
      ),
    outcome: (answer, plan) =>
      pickOutcome(
        "cherryPick",
        plan.commits.map((pick) => pick.commit),
        answer,
      ),
  };
}

export function rebaseSelectionAction(
  path: string,
  commits: string[],
  target: string,
  branch: string,
): PlannedAction<RebasePlan, "rebase"> {
  return {
    title: `Rebase ${plural(commits.length, "commit")} onto ${target}`,
    effect: "local",
    plan: () => historyActionCommands.planRebaseSelection(path, commits, target),
    review: (plan) => rebaseReview(plan, "The selection", false),
    choices: () => [{ value: "rebase", label: "Rebase", detail: "" }],
    execute: (plan) => historyActionCommands.executeRebaseSelection(path, commits, target, plan.head, plan.target, branch),
  };
}

export function dropCommitAction(path: string, commit: string): PlannedAction<DropCommitPlan, "drop"> {
  return {
    title: `Drop ${short(commit)}`,
    effect: "local",
    plan: () => historyActionCommands.planDropCommit(path, commit),
    review: (plan) => {
      const review = emptyReview();
      review.lines.push(`“${plan.subject}” is removed; the commits after it are replayed.`);
      review.commits = { heading: "Commits rewritten (the first is dropped)", commits: plan.commits };
      review.dirty = dirtyBlock(plan.dirtyPaths, true);
      return review;
    },
    choices: () => [{ value: "drop", label: "Drop commit", detail: "", danger: true }],
    execute: (plan) => historyActionCommands.executeDropCommit(path, plan.commit, plan.head, plan.base),
  };
}

export function reorderAction(
  path: string,
  source: string,
  target: string,
  placement: CommitReorderPlacement,
  // Runs before the rewrite (opening the reorder session, say); its failure
  // is the rewrite's.
  before: (plan: CommitReorderPlan) => Promise<void> = async () => {},
): PlannedAction<CommitReorderPlan, "reorder"> {
  return {
    title: "Reorder commits",
    effect: "local",
    plan: () => historyActionCommands.planCommitReorder(path, source, target, placement),
    review: (plan) => {
      const review = emptyReview();
      review.lines.push(`The commits above ${short(plan.base)} are replayed in the new order.`);
      // Shown newest first, as the graph lists them.
      review.commits = { heading: "New order (newest first)", commits: [...plan.commits].reverse() };
      review.dirty = dirtyBlock(plan.dirtyPaths, true);
      return review;
    },
    choices: () => [{ value: "reorder", label: "Reorder", detail: "" }],
    execute: async (plan) => {
      await before(plan);
      return historyActionCommands.executeCommitReorder(path, plan.source, plan.target, placement, plan.head, plan.base);
    },
  };
}

export function rebaseActionPlan(
  path: string,
  commits: string[],
  action: InteractiveRebaseAction,
): PlannedAction<InteractiveRebaseActionPlan, InteractiveRebaseAction> {
  return {
    title: action === "fixup" ? `Fix up ${plural(commits.length, "commit")}` : `Edit ${short(commits[0] ?? "")}`,
    effect: "local",
    plan: () => historyActionCommands.planInteractiveRebaseAction(path, commits, action),
    review: (plan) => {
      const review = emptyReview();
      review.lines.push(
        action === "fixup"
          ? "The selected commits are folded into the commit below them, keeping its message."
          : "The rebase stops at the commit so you can change it, then continue.",
      );
      review.commits = { heading: "Commits rewritten", commits: [...plan.commits].reverse() };
      review.dirty = dirtyBlock(plan.dirtyPaths, true);
      return review;
    },
    choices: () => [{ value: action, label: action === "fixup" ? "Fix up" : "Edit", detail: "" }],
    execute: (plan) => historyActionCommands.executeInteractiveRebaseAction(path, commits, action, plan.head, plan.base),
  };
}
