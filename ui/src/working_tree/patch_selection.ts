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
