// Hunk and line actions on the chosen file's diff, and the inline line edits.

import { workingTreeCommands } from "../bridge/working_tree";
import type {
  LineMovePlacement,
  PatchLine,
  WorkingTreeEditableLineSelection,
  WorkingTreeHunkAction,
  WorkingTreePatchLineSelection,
} from "../records";
import { hunkFingerprint } from "./hunk_fingerprint";
import { editedText, joinedText, newSideLine, patchLineText, splitTexts } from "./inline_edits";
import {
  CHANGED_UNDER_CONFIRMATION,
  findReviewedHunk,
  linesStillShown,
  type ReviewedHunk,
  type ReviewedLines,
  reviewedHunk,
  reviewedLines,
  type ReviewedSide,
} from "./kept_selection";
import { chosenLinesBottomFirst } from "./patch_selection";
import { showsStagedSide } from "./status_lists";
import type { WorkingTreeStore } from "./working_tree_store";

const ACTION_WORDS: Record<WorkingTreeHunkAction, string> = {
  stage: "Staging",
  unstage: "Unstaging",
  discard: "Discarding",
};

function chosenSide(store: WorkingTreeStore) {
  const { file, patch } = store.get();
  if (file === null || patch === null) return null;
  return { filePath: file.path, staged: showsStagedSide(file.list), patch };
}

export function applyHunk(store: WorkingTreeStore, hunkIndex: number, action: WorkingTreeHunkAction) {
  const side = chosenSide(store);
  if (side === null) return Promise.resolve(false);
  const fingerprint = hunkFingerprint(side.patch.lines, hunkIndex);
  return store.run(
    `${ACTION_WORDS[action]} hunk`,
    () =>
      workingTreeCommands.applyWorkingTreeHunk(store.path, store.pathArgument(side.filePath), side.staged, hunkIndex, action, fingerprint),
    { undoable: true },
  );
}

// Applies the action to every chosen added or removed line, one at a time
// and bottom first, stopping at the first refusal.
export function applyChosenLines(store: WorkingTreeStore, action: WorkingTreeHunkAction) {
  const side = chosenSide(store);
  if (side === null) return Promise.resolve(false);
  return applyLines(store, side, chosenLinesBottomFirst(side.patch.lines, store.get().chosenLines), action);
}

function applyLines(
  store: WorkingTreeStore,
  side: ReviewedSide,
  selections: WorkingTreePatchLineSelection[],
  action: WorkingTreeHunkAction,
) {
  if (selections.length === 0) return Promise.resolve(false);
  return store.run(
    `${ACTION_WORDS[action]} ${selections.length === 1 ? "line" : `${selections.length} lines`}`,
    async () => {
      for (const line of selections) {
        await workingTreeCommands.applyWorkingTreeLine(store.path, store.pathArgument(side.filePath), side.staged, line, action);
      }
    },
    { undoable: true },
  );
}

// What a confirmation shows, taken from the diff as it is now: the hunk at
// `position`, or the chosen lines.
export function reviewHunk(store: WorkingTreeStore, position: number): ReviewedHunk | null {
  const side = chosenSide(store);
  return side === null ? null : reviewedHunk(side, side.patch.lines, position);
}

export function reviewChosenLines(store: WorkingTreeStore): ReviewedLines | null {
  const side = chosenSide(store);
  if (side === null) return null;
  const reviewed = reviewedLines(side, side.patch.lines, store.get().chosenLines);
  return reviewed.selections.length > 0 ? reviewed : null;
}

// The confirmed action on exactly what the confirmation showed. When a
// refresh while it was open found the file changed there, nothing is sent and
// the user is told; a change the refresh has not seen yet is refused by the
// native side, which checks the same fingerprints and lines.
const sameSide = (side: ReviewedSide | null, reviewed: ReviewedSide) =>
  side !== null && side.filePath === reviewed.filePath && side.staged === reviewed.staged;

function refuseChanged(store: WorkingTreeStore) {
  store.set({ actionError: CHANGED_UNDER_CONFIRMATION });
  return Promise.resolve(false);
}

export function applyReviewedHunk(store: WorkingTreeStore, reviewed: ReviewedHunk, action: WorkingTreeHunkAction) {
  const side = chosenSide(store);
  const position = side !== null && sameSide(side, reviewed) ? findReviewedHunk(side.patch.lines, reviewed) : null;
  if (side === null || position === null) return refuseChanged(store);
  return store.run(
    `${ACTION_WORDS[action]} hunk`,
    () =>
      workingTreeCommands.applyWorkingTreeHunk(store.path, store.pathArgument(side.filePath), side.staged, position, action, reviewed.fingerprint),
    { undoable: true },
  );
}

export function applyReviewedLines(store: WorkingTreeStore, reviewed: ReviewedLines, action: WorkingTreeHunkAction) {
  const side = chosenSide(store);
  if (side === null || !sameSide(side, reviewed) || !linesStillShown(side.patch.lines, reviewed)) {
    return refuseChanged(store);
  }
  return applyLines(store, reviewed, reviewed.selections, action);
}

// The inline edits work on added and unchanged lines that have a place in the file.
export const isEditableLine = (line: PatchLine): boolean =>
  (line.kind === "addition" || line.kind === "context") && line.newLine !== null && line.newLine > 0;

const editable = (line: PatchLine): WorkingTreeEditableLineSelection => ({
  kind: line.kind,
  newLine: line.newLine,
  content: line.content,
});

function editTarget(store: WorkingTreeStore, index: number) {
  const side = chosenSide(store);
  const line = side?.patch.lines[index];
  if (!side || !line || !isEditableLine(line)) return null;
  return { ...side, line, number: line.newLine as number };
}

export function editLine(store: WorkingTreeStore, index: number, text: string) {
  const target = editTarget(store, index);
  if (target === null) return Promise.resolve(false);
  return store.run(
    "Editing line",
    () =>
      workingTreeCommands.editWorkingTreeLine(store.path, store.pathArgument(target.filePath), target.staged, editable(target.line), editedText(text)),
    { undoable: true },
  );
}

// Splits the line's (possibly edited) text at `offset`.
export function splitLine(store: WorkingTreeStore, index: number, text: string, offset: number) {
  const target = editTarget(store, index);
  if (target === null) return Promise.resolve(false);
  const { left, right } = splitTexts(text, offset);
  return store.run(
    "Splitting line",
    () =>
      workingTreeCommands.splitWorkingTreeLine(store.path, store.pathArgument(target.filePath), target.staged, editable(target.line), left, right),
    { undoable: true },
  );
}

// Joins the line with the line below it (`next`) or above it.
export function mergeLine(store: WorkingTreeStore, index: number, direction: "next" | "previous") {
  const target = editTarget(store, index);
  if (target === null) return Promise.resolve(false);
  const neighbour = direction === "next" ? target.number + 1 : target.number - 1;
  const own = newSideLine(target.patch, target.number) ?? patchLineText(target.line);
  const other = neighbour >= 1 ? newSideLine(target.patch, neighbour) : null;
  const wholeFileKnown = target.patch.newContent !== null && !target.patch.contentTruncated;
  if (other === null && !wholeFileKnown) {
    store.set({
      actionError: `the line ${direction === "next" ? "below" : "above"} is not part of this diff; show more context lines to join them`,
    });
    return Promise.resolve(false);
  }
  // Without a neighbour (the first or the last line) the native side refuses
  // the join in its own words.
  const [upper, lower] = direction === "next" ? [own, other ?? ""] : [other ?? "", own];
  const joined = joinedText(upper, lower);
  const line = editable(target.line);
  return store.run(
    "Joining lines",
    () =>
      direction === "next"
        ? workingTreeCommands.mergeWorkingTreeLineWithNext(store.path, store.pathArgument(target.filePath), target.staged, line, joined)
        : workingTreeCommands.mergeWorkingTreeLineWithPrevious(store.path, store.pathArgument(target.filePath), target.staged, line, joined),
    { undoable: true },
  );
}

export function moveLine(
  store: WorkingTreeStore,
  index: number,
  targetLine: number,
  placement: LineMovePlacement,
) {
  const target = editTarget(store, index);
  if (target === null) return Promise.resolve(false);
  return store.run(
    "Moving line",
    () =>
      workingTreeCommands.moveWorkingTreeLine(
        store.path,
        store.pathArgument(target.filePath),
        target.staged,
        editable(target.line),
        targetLine,
        placement,
      ),
    { undoable: true },
  );
}
