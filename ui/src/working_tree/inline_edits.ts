// The texts the inline line edits send. The native side writes them into the
// file as given and keeps each line's own line ending, so the texts carry no
// line break: trailing white space is removed from every text, and joining
// two lines puts one blank between them unless the first ends or the second
// begins with white space, or one of them is empty.

import type { CommitFilePatch, PatchLine } from "../records";

export const withoutTrailingSpace = (text: string): string => text.replace(/\s+$/u, "");

// Line `number` (from 1) of `text` without its terminator (LF or CR LF), or
// null when the text has no such line. A carriage return at the end of a last
// line without a line feed stays part of that line's text.
export function lineText(text: string, number: number): string | null {
  if (number < 1) return null;
  let start = 0;
  for (let current = 1; current < number; current += 1) {
    const feed = text.indexOf("\n", start);
    if (feed < 0) return null;
    start = feed + 1;
  }
  if (start >= text.length) return null;
  const feed = text.indexOf("\n", start);
  if (feed < 0) return text.slice(start);
  const end = feed > start && text[feed - 1] === "\r" ? feed - 1 : feed;
  return text.slice(start, end);
}

// The text of a diff line without its one-character marker.
export const patchLineText = (line: PatchLine): string => line.content.slice(1);

// Line `number` of the diff's new side: from the new side's whole text when
// the answer carries it, else from a shown diff line with that number.
export function newSideLine(patch: CommitFilePatch, number: number): string | null {
  if (patch.newContent !== null && !patch.contentTruncated) return lineText(patch.newContent, number);
  const shown = patch.lines.find(
    (line) => line.newLine === number && (line.kind === "context" || line.kind === "addition"),
  );
  return shown ? patchLineText(shown) : null;
}

export const editedText = (text: string): string => withoutTrailingSpace(text);

// Splitting `text` at `offset`: what stays on the line, and the new line after it.
export function splitTexts(text: string, offset: number): { left: string; right: string } {
  const at = Math.max(0, Math.min(offset, text.length));
  return {
    left: withoutTrailingSpace(text.slice(0, at)),
    right: withoutTrailingSpace(text.slice(at)),
  };
}

// The upper line `first` joined with the lower line `second`.
export function joinedText(first: string, second: string): string {
  const glue = first === "" || second === "" || /\s$/u.test(first) || /^\s/u.test(second) ? "" : " ";
  return withoutTrailingSpace(first + glue + second);
}
