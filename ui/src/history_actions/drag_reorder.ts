// Dragging a commit to another place in the history, newest first as the
// graph lists it. Dropped on the upper half of a row the commit goes
// directly above it ("before" in that order: it becomes the row's child);
// on the lower half directly below it ("after": it becomes its parent).

import type { CommitReorderPlacement } from "../action_records";

export function dropPlacement(offsetInRow: number, rowHeight: number): CommitReorderPlacement {
  return offsetInRow < rowHeight / 2 ? "before" : "after";
}

// The rows' ids after moving `source` next to `target`.
export function reorderedIds(
  ids: readonly string[],
  source: string,
  target: string,
  placement: CommitReorderPlacement,
): string[] {
  if (source === target || !ids.includes(source) || !ids.includes(target)) return [...ids];
  const rest = ids.filter((id) => id !== source);
  const at = rest.indexOf(target) + (placement === "before" ? 0 : 1);
  return [...rest.slice(0, at), source, ...rest.slice(at)];
}

// Whether dropping there changes the order at all.
export function movesCommit(ids: readonly string[], source: string, target: string, placement: CommitReorderPlacement): boolean {
  const after = reorderedIds(ids, source, target, placement);
  return after.some((id, index) => id !== ids[index]);
}

// Pixels the pointer travels before a press on a row becomes a drag.
export const DRAG_THRESHOLD = 6;
