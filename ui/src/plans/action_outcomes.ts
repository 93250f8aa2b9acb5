// What a finished action says it did, read from its answer and shown where
// every action reports: a commit applied, a branch pushed, a stash popped.

import type { PushMode, StashEntry } from "../action_records";
import type { HeadState } from "../records";
import { plural, repositoryOf, short, type Answer } from "./review_model";

function headName(head: HeadState): string {
  return head.kind === "detached" ? `detached HEAD (${short(head.commit)})` : head.name;
}

function commitsNamed(commits: string[]): string {
  return commits.length === 1 ? short(commits[0]) : plural(commits.length, "commit");
}

// A cherry-pick or revert that went through; one that Git stopped says so
// itself (the banner and Git's words), so it gets none.
export function pickOutcome(kind: "cherryPick" | "revert", commits: string[], answer: Answer): string | null {
  const repository = repositoryOf(answer);
  if (repository === null || repository.repositoryState !== "clean") return null;
  const head = headName(repository.head);
  return kind === "cherryPick" ? `Cherry-picked ${commitsNamed(commits)} onto ${head}` : `Reverted ${commitsNamed(commits)} on ${head}`;
}

export function pushOutcome(branch: string, remote: string, remoteBranch: string, mode: PushMode): string {
  const destination = remoteBranch === branch ? remote : `${remote}/${remoteBranch}`;
  return mode === "forceWithLease" ? `Force-pushed ${branch} to ${destination} with lease` : `Pushed ${branch} to ${destination}`;
}

// A pop that had to keep its stash (Git keeps it when applying it conflicted)
// says so instead of "Popped".
export function popOutcome(entry: StashEntry, listed: StashEntry[]): string {
  return listed.some((stash) => stash.commit === entry.commit)
    ? `Applied ${entry.reference}; it stays in the stash list`
    : `Popped ${entry.reference}`;
}
