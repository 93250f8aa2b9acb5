// Repository tabs grouped by the repository they belong to: a linked worktree
// sits under the tab of its main working tree (the one whose Git directory is
// the common Git directory).

import type { RepositorySummary } from "../records";

export interface TabGroup {
  key: string;
  // The tabs of the group, the main working tree first when it is open.
  tabs: RepositorySummary[];
}

export const isLinkedWorktree = (repository: RepositorySummary) =>
  repository.gitDirectory !== repository.gitCommonDirectory;

export function tabGroups(tabs: RepositorySummary[]): TabGroup[] {
  const groups = new Map<string, RepositorySummary[]>();
  for (const tab of tabs) {
    const members = groups.get(tab.gitCommonDirectory);
    if (members) members.push(tab);
    else groups.set(tab.gitCommonDirectory, [tab]);
  }
  return [...groups].map(([key, members]) => ({
    key,
    tabs: [
      ...members.filter((tab) => !isLinkedWorktree(tab)),
      ...members.filter(isLinkedWorktree),
    ],
  }));
}
