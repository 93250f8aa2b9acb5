// Remote branches in the history. While no filter asks for remote branches,
// the history hides a remote branch whose name a local branch has (its
// commits are mostly the local branch's). Incoming commits stay in view all
// the same: the history is asked to pin the upstream of every local branch
// that lacks commits of it (its ↓N), besides the branches the user pinned.

import type { RepositoryReference } from "../records";

// The branch part of a full reference name: "main" for refs/heads/main and
// for refs/remotes/origin/main; null for any other reference.
function branchPart(fullName: string): string | null {
  if (fullName.startsWith("refs/heads/")) return fullName.slice("refs/heads/".length);
  if (!fullName.startsWith("refs/remotes/")) return null;
  const rest = fullName.slice("refs/remotes/".length);
  const slash = rest.indexOf("/");
  return slash < 0 ? null : rest.slice(slash + 1);
}

// The local branch whose name hides `reference` from the history; null when
// it is no remote branch or no local branch has its name.
export function hidingBranch(reference: RepositoryReference, references: readonly RepositoryReference[]): string | null {
  if (reference.kind !== "remote") return null;
  const name = branchPart(reference.fullName);
  const local = references.find((other) => other.kind === "branch" && other.local && branchPart(other.fullName) === name);
  return local?.displayName ?? null;
}

// The branches the history is asked to pin: the user's, then the upstreams
// with commits that their local branch lacks.
export function historyPins(pinned: readonly string[], references: readonly RepositoryReference[]): string[] {
  const incoming = references
    .filter((reference) => reference.kind === "branch" && reference.local && reference.behind > 0)
    .flatMap((reference) => (reference.upstream === null ? [] : [reference.upstream]));
  return [...new Set([...pinned, ...incoming])];
}
