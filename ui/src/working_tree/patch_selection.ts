// Hunks and chosen lines of a working-tree diff, as the hunk and line
// actions address them.

import type { PatchLine, WorkingTreePatchLineSelection } from "../records";

// The hunk actions address a hunk by its position in the diff drawn with
// white space shown and three lines of context; other views offer line
// actions only.
export const HUNK_CONTEXT_LINES = 3;

// For each diff line, the index of the hunk it belongs to (the hunk line
// itself included), or -1 before the first hunk.
export function hunkIndices(lines: readonly PatchLine[]): number[] {
  let hunk = -1;
  return lines.map((line) => {
    if (line.kind === "hunk") hunk += 1;
    return hunk;
  });
}

export const isChangedLine = (line: PatchLine): boolean =>
  line.kind === "addition" || line.kind === "deletion";

// The line as line staging finds it again.
export const lineSelection = (line: PatchLine): WorkingTreePatchLineSelection => ({
  kind: line.kind,
  content: line.content,
  oldLine: line.oldLine,
  newLine: line.newLine,
});

// The chosen changed lines, bottom first: changing a line leaves the numbers
// of the lines above it as they were, so each later selection still matches.
export function chosenLinesBottomFirst(
  lines: readonly PatchLine[],
  chosen: ReadonlySet<number>,
): WorkingTreePatchLineSelection[] {
  return [...chosen]
    .filter((index) => lines[index] !== undefined && isChangedLine(lines[index]))
    .sort((a, b) => b - a)
    .map((index) => lineSelection(lines[index]));
}

// The indices from `anchor` to `index`, both included.
export function lineRange(anchor: number, index: number): Set<number> {
  const [low, high] = anchor <= index ? [anchor, index] : [index, anchor];
  const range = new Set<number>();
  for (let at = low; at <= high; at += 1) range.add(at);
  return range;
}

// Discarding an unstaged added or removed line that has a partner of the same
// rank in its run of changes (the other half of a changed line) puts the
// removed text back in place of the added one, so both halves change. The
// partner's index, or null.
export function replacementPartner(lines: readonly PatchLine[], index: number): number | null {
  let first = index;
  while (first > 0 && isChangedLine(lines[first - 1])) first -= 1;
  let end = index;
  while (end < lines.length && isChangedLine(lines[end])) end += 1;
  const removed: number[] = [];
  const added: number[] = [];
  let rank = -1;
  for (let at = first; at < end; at += 1) {
    const own = lines[at].kind === "deletion" ? removed : added;
    if (at === index) rank = own.length;
    own.push(at);
  }
  if (rank < 0 || rank >= removed.length || rank >= added.length) return null;
  return lines[index].kind === "deletion" ? added[rank] : removed[rank];
}

// The diff lines a discard of the chosen lines changes, in diff order: on the
// unstaged side each chosen line's partner too.
export function linesDiscarded(lines: readonly PatchLine[], chosen: Iterable<number>, staged: boolean): number[] {
  const changed = new Set<number>();
  for (const index of chosen) {
    if (lines[index] === undefined || !isChangedLine(lines[index])) continue;
    changed.add(index);
    const partner = staged ? null : replacementPartner(lines, index);
    if (partner !== null) changed.add(partner);
  }
  return [...changed].sort((a, b) => a - b);
}
