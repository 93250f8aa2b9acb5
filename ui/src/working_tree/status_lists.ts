// The working tree's status entries sorted into the lists the panel shows.
// A file with staged and unstaged changes is in both of those lists.

import type { WorkingTreeEntry } from "../records";

export type ChangeList = "conflicted" | "staged" | "unstaged" | "untracked";

export const CHANGE_LISTS: readonly ChangeList[] = ["conflicted", "staged", "unstaged", "untracked"];

export const LIST_TITLES: Record<ChangeList, string> = {
  conflicted: "Conflicts",
  staged: "Staged",
  unstaged: "Unstaged",
  untracked: "Untracked",
};

export function changeLists(entries: readonly WorkingTreeEntry[]): Record<ChangeList, WorkingTreeEntry[]> {
  const lists: Record<ChangeList, WorkingTreeEntry[]> = {
    conflicted: [],
    staged: [],
    unstaged: [],
    untracked: [],
  };
  for (const entry of entries) {
    for (const list of listsOf(entry)) lists[list].push(entry);
  }
  return lists;
}

// The lists an entry is shown in.
export function listsOf(entry: WorkingTreeEntry): ChangeList[] {
  if (entry.ignored) return [];
  if (entry.conflicted) return ["conflicted"];
  if (entry.untracked) return ["untracked"];
  const lists: ChangeList[] = [];
  if (entry.staged) lists.push("staged");
  if (entry.unstaged) lists.push("unstaged");
  return lists;
}

// The status letter shown for an entry in one list.
export function statusLetter(entry: WorkingTreeEntry, list: ChangeList): string {
  if (list === "untracked") return "?";
  if (list === "conflicted") return `${entry.indexStatus ?? "."}${entry.worktreeStatus ?? "."}`;
  return (list === "staged" ? entry.indexStatus : entry.worktreeStatus) ?? "";
}

export function lineCounts(entry: WorkingTreeEntry, list: ChangeList): [number | null, number | null] {
  return list === "staged"
    ? [entry.stagedAdditions, entry.stagedDeletions]
    : [entry.unstagedAdditions, entry.unstagedDeletions];
}

// Which side's diff a list shows.
export const showsStagedSide = (list: ChangeList): boolean => list === "staged";

export const hasChanges = (entries: readonly WorkingTreeEntry[]): boolean =>
  entries.some((entry) => !entry.ignored);
