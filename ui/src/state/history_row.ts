// One row of the history graph as the feed holds it: what the list draws of
// a commit, and what holding it costs.

import type { CommitSummary } from "../records";

// What the list draws of a commit: no body, its lanes packed.
export type HistoryRow = Omit<CommitSummary, "body" | "passingLanes"> & { passingLanes: Uint16Array };

// What a held row takes in the page's memory, about: its texts as UTF-16,
// its packed lanes, its labels and the object around them.
export function rowBytes(row: HistoryRow): number {
  const texts = [row.id, row.shortId, row.subject, row.authorName, row.authorEmail, ...(row.parents ?? [])];
  let bytes = 256 + row.passingLanes.byteLength + 8 * (row.parentLanes?.length ?? 0);
  for (const text of texts) bytes += 32 + 2 * (text?.length ?? 0);
  for (const label of row.references ?? []) bytes += 96 + 2 * (label.name.length + (label.upstream?.length ?? 0));
  return bytes;
}

export function compactRow(commit: CommitSummary): HistoryRow {
  return {
    id: commit.id,
    shortId: commit.shortId,
    subject: commit.subject,
    authorName: commit.authorName,
    authorEmail: commit.authorEmail,
    authoredAt: commit.authoredAt,
    parents: commit.parents,
    references: commit.references,
    lane: commit.lane,
    parentLanes: commit.parentLanes,
    passingLanes: Uint16Array.from(commit.passingLanes ?? []),
    laneCount: commit.laneCount,
    additions: commit.additions,
    deletions: commit.deletions,
  };
}
