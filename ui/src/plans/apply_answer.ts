// After an action: the view is refreshed from the repository its answer
// carries, the undo controls learn what happened, and a failure is shown
// whole in Git's words.

import { errorText } from "../bridge/invoke";
import { noticeMark, refreshSummary, showActionNotice, showNotice } from "../state/app_store";
import { PathFollowers } from "../state/path_followers";
import { userActed } from "../state/user_actions";
import type { RepositoryView } from "../state/repository_view";
import { reviewPlanned } from "./plan_review_store";
import { keptStashAlerts, keptStashOf, repositoryOf, type Answer, type Effect, type PlannedAction } from "./review_model";

// Listeners told after every action of a repository (the stash list, the
// recovery banner, …), keyed by repository path.
// A follower is handed the action's answer; none when the action failed.
const followers = new PathFollowers<[answer?: Answer]>();

export function followActions(path: string, follower: (answer?: Answer) => void): () => void {
  return followers.follow(path, follower);
}

const STOPPED_OPERATION: Partial<Record<string, string>> = {
  merge: "merge",
  rebase: "rebase",
  cherryPick: "cherry-pick",
  revert: "revert",
};

// An action that Git stopped part of the way for a reason other than a
// conflict (no committer identity, a hook, a stop to edit): Git's own words.
export function stoppedOutcome(answer: Answer): string | null {
  const operation = STOPPED_OPERATION[repositoryOf(answer)?.repositoryState ?? "clean"];
  const output = (answer as { output?: unknown } | null)?.output;
  if (operation === undefined || typeof output !== "string" || output.trim() === "") return null;
  return `Git stopped the ${operation}:\n${output.trim()}`;
}

// "neutral": the journal is left as it was (a fetch, say).
export type ActionEffect = Effect | "neutral";

// `since` is the noticeMark taken when the action started (null: the
// program started it on its own); see showActionNotice.
export function applyAnswer(
  view: RepositoryView,
  answer: Answer,
  effect: ActionEffect,
  outcome: string | null = null,
  since: number | null = noticeMark(),
): void {
  const repository = repositoryOf(answer);
  if (repository !== null) {
    refreshSummary(repository);
    void view.checkForChanges(repository);
  }
  const statusRead = view.workingTree.refresh(true);
  // Whether the action recorded an entry (or a barrier) only the journal knows.
  if (effect !== "neutral") void view.undo.refresh();
  // The action's own words replace whatever the last action said.
  view.undo.clearNote();
  const kept = keptStashOf(answer);
  const stash = kept === null ? null : { path: view.path, commit: kept.commit };
  showActionNotice(since, outcome, stash, kept !== null && keptStashAlerts(kept) ? "alert" : "note", view.path);
  // A stopped operation's state reads the same with or without conflicts:
  // the status read after the action tells. Conflicts are the banner's and
  // the working tree's to show; any other stop is shown here in Git's words,
  // unless something newer was said meanwhile.
  const stopped = stoppedOutcome(answer);
  if (stopped !== null) {
    const shown = noticeMark();
    void statusRead.then(() => {
      const conflicted = view.workingTree.get().entries?.some((entry) => entry.conflicted) ?? false;
      if (conflicted || noticeMark() !== shown) return;
      showActionNotice(null, [outcome, stopped].filter((text) => text !== null).join("\n"), stash, "alert", view.path);
    });
  }
  // Changes kept in a stash after a move: the working tree shows where they stand.
  if (kept !== null) view.showWorkingTree();
  if (since !== null) userActed(view.path);
  followers.tell(view.path, answer);
}

// Runs an action without a plan; its failure becomes the notice. Answers
// whether it succeeded.
export async function runAction(
  view: RepositoryView,
  effect: ActionEffect,
  action: () => Promise<Answer>,
  outcome?: (answer: Answer) => string | null,
): Promise<boolean> {
  const since = noticeMark();
  try {
    const answer = await action();
    applyAnswer(view, answer, effect, outcome?.(answer) ?? null, since);
    return true;
  } catch (reason) {
    showNotice(errorText(reason), null, "alert", view.path);
    userActed(view.path);
    // The repository may have changed part of the way.
    void view.workingTree.refresh(true);
    followers.tell(view.path);
    return false;
  }
}

// Opens the review of a planned action of `view`.
export function review<P, C>(view: RepositoryView, action: PlannedAction<P, C>): Promise<void> {
  return reviewPlanned(action, (answer, effect, outcome) => applyAnswer(view, answer, effect, outcome));
}
