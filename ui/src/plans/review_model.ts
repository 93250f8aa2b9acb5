// What a plan review shows and how an action that was planned runs: every
// planned action answers its plan, says what the plan means in the words the
// review dialog shows, offers the choices the plan allows and no others, and
// runs with the plan's ids sent back as the native side expects them.

import type { KeptStash, PlanCommit, RepositoryAnswer } from "../action_records";
import type { ChangedFile, RepositorySummary } from "../records";

export interface Choice<C> {
  value: C;
  label: string;
  detail: string;
  // Throws work away: the button turns red and says so.
  danger?: boolean;
  // Chosen when the review opens (Git's own default); else the first choice.
  preferred?: boolean;
}

export function preferredChoice(choices: Choice<unknown>[]): number {
  return Math.max(0, choices.findIndex((choice) => choice.preferred === true));
}

export interface ReviewContent {
  // Plain statements, first the one that matters most.
  lines: string[];
  commits: { heading: string; commits: PlanCommit[] } | null;
  files: { files: ChangedFile[]; additions: number; deletions: number } | null;
  // Local changes; `blocking` when the action cannot run while they exist.
  dirty: { paths: string[]; blocking: boolean } | null;
  warnings: string[];
  // A command the user may want to keep, such as the way back from a reset.
  copy: { label: string; text: string } | null;
}

export const emptyReview = (): ReviewContent => ({
  lines: [],
  commits: null,
  files: null,
  dirty: null,
  warnings: [],
  copy: null,
});

// What an action that ran answers: a record carrying the repository, the
// repository summary itself, or nothing the view needs.
export type Answer = RepositoryAnswer | RepositorySummary | unknown;

// "remote" actions change a remote: undo cannot step back over them.
export type Effect = "local" | "remote";

// A way on when a plan cannot go ahead as asked, or its run was refused:
// another planned action reviewed in this one's place (merge instead of a
// pull), or work after which this action is planned again (a fetch).
export interface WayForward {
  label: string;
  detail: string;
  next: PlannedAction<unknown, unknown> | (() => Promise<void>);
}

export interface PlannedAction<P, C> {
  title: string;
  effect: Effect;
  plan(): Promise<P>;
  review(plan: P): ReviewContent;
  // The choices the plan allows; none when there is nothing to do.
  choices(plan: P): Choice<C>[];
  // Why nothing can be done, when `choices` is empty.
  nothingToDo?(plan: P): string;
  execute(plan: P, choice: C): Promise<Answer>;
  // The ways on after the plan (failure null) or after its run failed.
  waysForward?(plan: P, failure: string | null): WayForward[];
  // The failure of a run in the user's words, Git's own output kept.
  explainFailure?(failure: string, plan: P): string;
  // A text the user reads once the action ran (an auto-stash kept, the
  // way back from a reset, say).
  outcome?(answer: Answer, plan: P): string | null;
}

// The native side refuses an action whose plan no longer matches the
// repository with a text asking to review it again.
export function asksForReviewAgain(failure: string): boolean {
  return /\breview\b.*\bagain\b/.test(failure);
}

// The repository an answer carries, if any.
export function repositoryOf(answer: Answer): RepositorySummary | null {
  if (typeof answer !== "object" || answer === null) return null;
  if ("repository" in answer) return (answer as RepositoryAnswer).repository;
  if ("path" in answer && "head" in answer && "repositoryState" in answer) return answer as RepositorySummary;
  return null;
}

export const short = (id: string) => id.slice(0, 7);

export function plural(count: number, one: string, many = `${one}s`): string {
  return `${count} ${count === 1 ? one : many}`;
}

export function dirtyBlock(paths: string[], blocking: boolean): ReviewContent["dirty"] {
  return paths.length === 0 ? null : { paths, blocking };
}

export function fileSummary(plan: { files: ChangedFile[]; additions: number; deletions: number }): ReviewContent["files"] {
  return plan.files.length === 0 ? null : { files: plan.files, additions: plan.additions, deletions: plan.deletions };
}

// The words for local changes an automatic stash carries over a move, and
// for those the move also changes (their restore may conflict).
export function carriedReview(
  review: ReviewContent,
  carried: string[],
  touched: string[],
  move: string,
  // How the move carries them, when not always through a stash.
  how = `stashed before the ${move} and restored after it`,
): void {
  if (carried.length === 0) return;
  review.lines.push(
    `${plural(carried.length, "local change")} ${carried.length === 1 ? "is" : "are"} carried over: ${how}.`,
  );
  review.dirty = dirtyBlock(carried, false);
  if (touched.length > 0) {
    review.warnings.push(
      `The ${move} also changes ${touched.join(", ")}: restoring ${touched.length === 1 ? "it" : "them"} may conflict; the stash is then kept for you to resolve.`,
    );
  }
}

export const keptStashOf = (answer: Answer): KeptStash | null =>
  (answer as { keptStash?: KeptStash | null } | null)?.keptStash ?? null;

// Whether a kept stash needs care: a restore that stopped does; changes kept
// aside because another stash came first are a note.
export const keptStashAlerts = (kept: KeptStash) => !kept.anotherStashStored;

// What a move whose automatic stash could not be restored leaves, or null.
export function keptStashOutcome(answer: Answer, move = "move"): string | null {
  const kept = keptStashOf(answer);
  if (!kept) return null;
  const conflicts = repositoryOf(answer)?.repositoryState === "conflict";
  // Named where it stood when the answer was made, and by its commit, which
  // stays when other stashes come and go.
  const where = `${kept.reference} (${kept.commit.slice(0, 7)}, “${kept.message}”)`;
  if (kept.anotherStashStored) {
    return `The ${move} succeeded. Another stash was stored while it ran, so the local changes were not restored: they are kept in ${where}; pop it from the stash list to bring them back.`;
  }
  return conflicts
    ? `Local changes could not be restored cleanly: they are kept in ${where}. The conflicted files are listed under Uncommitted changes.`
    : `Local changes could not be restored cleanly: they are kept in ${where}; pop it from the stash list to bring them back.`;
}
