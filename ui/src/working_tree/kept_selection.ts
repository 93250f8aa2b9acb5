// What the user chose in a working-tree diff, carried over to a newer answer
// of the same file's diff: a chosen line stays chosen while its hunk reads
// exactly as before (the same fingerprint), wherever that hunk now sits.
// Confirmations use the same test to tell whether what they showed is still
// what an action would change.

import type { PatchLine, WorkingTreePatchLineSelection } from "../records";
import { hunkFingerprintOf } from "./hunk_fingerprint";
import { isChangedLine, lineSelection } from "./patch_selection";

interface HunkSpan {
  start: number; // index of the hunk line
  end: number; // index after its last body line
  fingerprint: string;
}

export function hunkSpans(lines: readonly PatchLine[]): HunkSpan[] {
  const spans: HunkSpan[] = [];
  for (let start = 0; start < lines.length; start += 1) {
    if (lines[start].kind !== "hunk") continue;
    let end = start + 1;
    while (end < lines.length && lines[end].kind !== "hunk") end += 1;
    spans.push({ start, end, fingerprint: hunkFingerprintOf(lines[start], lines.slice(start + 1, end)) });
    start = end - 1;
  }
  return spans;
}

const sameLines = (a: readonly PatchLine[], b: readonly PatchLine[]) =>
  a.length === b.length && JSON.stringify(a) === JSON.stringify(b);

// For each hunk of `before`, where the hunk with the same fingerprint starts
// in `after` (each hunk of `after` taken once, nearest position first).
function hunkMoves(before: readonly PatchLine[], after: readonly PatchLine[]): Map<number, number> {
  const newer = hunkSpans(after);
  const taken = new Set<number>();
  const moves = new Map<number, number>();
  hunkSpans(before).forEach((span, position) => {
    let best = -1;
    newer.forEach((candidate, at) => {
      if (taken.has(at) || candidate.fingerprint !== span.fingerprint) return;
      if (best < 0 || Math.abs(at - position) < Math.abs(best - position)) best = at;
    });
    if (best >= 0) {
      taken.add(best);
      moves.set(span.start, newer[best].start);
    }
  });
  return moves;
}

export interface KeptChoice {
  chosenLines: Set<number>;
  anchorLine: number;
}

// The chosen line indices of `before` as indices of `after`; lines of hunks
// that changed are let go. Identical diffs keep everything (a file without
// changes has no hunks but its lines can be chosen too).
export function keepChosenLines(
  before: readonly PatchLine[] | undefined,
  after: readonly PatchLine[],
  chosen: ReadonlySet<number>,
  anchor: number,
): KeptChoice {
  if (before === undefined) return { chosenLines: new Set(), anchorLine: -1 };
  if (sameLines(before, after)) return { chosenLines: new Set(chosen), anchorLine: anchor };
  const moves = hunkMoves(before, after);
  let hunkStart = -1;
  const startOf: number[] = before.map((line, index) => {
    if (line.kind === "hunk") hunkStart = index;
    return hunkStart;
  });
  const moved = (index: number): number | null => {
    const start = startOf[index];
    if (start === undefined || start < 0) return null;
    const target = moves.get(start);
    return target === undefined ? null : target + (index - start);
  };
  const kept = new Set<number>();
  for (const index of chosen) {
    const target = moved(index);
    if (target !== null) kept.add(target);
  }
  return { chosenLines: kept, anchorLine: moved(anchor) ?? -1 };
}

// What a confirmation showed: the file and side, and the hunk it was about.
export interface ReviewedSide {
  filePath: string;
  staged: boolean;
}

export interface ReviewedHunk extends ReviewedSide {
  fingerprint: string;
  position: number; // which hunk of the diff it was, from 0
}

export function reviewedHunk(
  side: ReviewedSide,
  lines: readonly PatchLine[],
  position: number,
): ReviewedHunk | null {
  const span = hunkSpans(lines)[position];
  return span ? { ...side, fingerprint: span.fingerprint, position } : null;
}

// The position of the reviewed hunk in the current diff, or null when no
// hunk reads as it did.
export function findReviewedHunk(lines: readonly PatchLine[], reviewed: ReviewedHunk): number | null {
  const spans = hunkSpans(lines);
  if (spans[reviewed.position]?.fingerprint === reviewed.fingerprint) return reviewed.position;
  const found = spans.findIndex((span) => span.fingerprint === reviewed.fingerprint);
  return found < 0 ? null : found;
}

// The chosen changed lines as a confirmation shows them, with the hunks they
// belong to.
export interface ReviewedLines extends ReviewedSide {
  selections: WorkingTreePatchLineSelection[]; // bottom first
  hunks: string[]; // fingerprints
}

export function reviewedLines(
  side: ReviewedSide,
  lines: readonly PatchLine[],
  chosen: ReadonlySet<number>,
): ReviewedLines {
  const spans = hunkSpans(lines);
  const indices = [...chosen]
    .filter((index) => lines[index] !== undefined && isChangedLine(lines[index]))
    .sort((a, b) => b - a);
  const hunks = new Set<string>();
  for (const index of indices) {
    const span = spans.find((candidate) => candidate.start < index && index < candidate.end);
    if (span) hunks.add(span.fingerprint);
  }
  return { ...side, selections: indices.map((index) => lineSelection(lines[index])), hunks: [...hunks] };
}

// True while every hunk the reviewed lines belong to reads as it did.
export function linesStillShown(lines: readonly PatchLine[], reviewed: ReviewedLines): boolean {
  const now = new Set(hunkSpans(lines).map((span) => span.fingerprint));
  return reviewed.selections.length > 0 && reviewed.hunks.every((fingerprint) => now.has(fingerprint));
}

export const CHANGED_UNDER_CONFIRMATION =
  "The file changed while the confirmation was open, so nothing was discarded. Review its changes and try again.";
