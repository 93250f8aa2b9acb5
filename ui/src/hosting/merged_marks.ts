// The merged pull requests of the repositories a list has asked about, by
// number: how each merged. Held up to a size in bytes; the repository used
// longest ago goes first.

import type { MergedPullRequestsPage } from "../bridge/hosting";

// How a merged pull request merged, as its repository's merged pull requests tell.
export interface MergedMark {
  sha: string;
  mergedAt: string;
  targetBranchName: string;
}

export const MERGED_MARKS_BYTES = 2 * 1024 * 1024;

// A mark's size as held: its texts in UTF-16 and its number.
const markBytes = (mark: MergedMark) => 2 * (mark.sha.length + mark.mergedAt.length + mark.targetBranchName.length) + 8;

export class MergedMarks {
  private readonly limit: number;
  private readonly repositories = new Map<string, { marks: Map<number, MergedMark>; bytes: number }>();
  private held = 0;

  constructor(limit = MERGED_MARKS_BYTES) {
    this.limit = limit;
  }

  get bytes(): number {
    return this.held;
  }

  // The marks of `repository` (any letter case), or undefined when it was not read or was let go.
  marks(repository: string): Map<number, MergedMark> | undefined {
    const key = repository.toLowerCase();
    const entry = this.repositories.get(key);
    if (entry === undefined) return undefined;
    this.repositories.delete(key);
    this.repositories.set(key, entry);
    return entry.marks;
  }

  remember(repository: string, page: MergedPullRequestsPage): Map<number, MergedMark> {
    const key = repository.toLowerCase();
    this.forget(key);
    const marks = new Map<number, MergedMark>();
    let bytes = 0;
    for (const pull of page.pullRequests) {
      const mark = { sha: pull.merged.sha, mergedAt: pull.merged.mergedAt, targetBranchName: pull.targetBranchName };
      marks.set(pull.number, mark);
      bytes += markBytes(mark);
    }
    if (bytes > this.limit) return marks;
    for (const oldest of this.repositories.keys()) {
      if (this.held + bytes <= this.limit) break;
      this.forget(oldest);
    }
    this.repositories.set(key, { marks, bytes });
    this.held += bytes;
    return marks;
  }

  clear(): void {
    this.repositories.clear();
    this.held = 0;
  }

  private forget(key: string): void {
    const entry = this.repositories.get(key);
    if (entry === undefined) return;
    this.repositories.delete(key);
    this.held -= entry.bytes;
  }
}
