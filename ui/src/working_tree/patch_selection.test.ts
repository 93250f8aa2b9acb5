import { describe, expect, it } from "vitest";
import type { PatchLine } from "../records";
import { chosenLinesBottomFirst, hunkIndices, linesDiscarded } from "./patch_selection";

const line = (kind: PatchLine["kind"], content: string, oldLine: number | null, newLine: number | null): PatchLine => ({
  kind,
  content,
  oldLine,
  newLine,
  lineEnding: "lf",
});

const lines = [
  line("metadata", "diff --git a/f b/f", null, null),
  line("hunk", "@@ -1,3 +1,3 @@", null, null),
  line("context", " a", 1, 1),
  line("deletion", "-b", 2, null),
  line("addition", "+B", null, 2),
  line("hunk", "@@ -9 +9 @@", null, null),
  line("addition", "+z", null, 9),
];

describe("patch selection", () => {
  it("numbers hunks from 0, with header lines before the first at -1", () => {
    expect(hunkIndices(lines)).toEqual([-1, 0, 0, 0, 0, 1, 1]);
  });

  it("sends the chosen added and removed lines bottom first, leaving out the others", () => {
    expect(chosenLinesBottomFirst(lines, new Set([2, 3, 6, 4, 1, 40]))).toEqual([
      { kind: "addition", content: "+z", oldLine: null, newLine: 9 },
      { kind: "addition", content: "+B", oldLine: null, newLine: 2 },
      { kind: "deletion", content: "-b", oldLine: 2, newLine: null },
    ]);
  });
});

describe("what a line discard changes", () => {
  // Two removed lines replaced by three added ones, then a lone addition.
  const run = [
    line("hunk", "@@ -1,2 +1,3 @@", null, null),
    line("deletion", "-one", 1, null),
    line("deletion", "-two", 2, null),
    line("addition", "+ONE", null, 1),
    line("addition", "+TWO", null, 2),
    line("addition", "+three", null, 3),
    line("context", " tail", 3, 4),
    line("addition", "+z", null, 5),
  ];
  it.each([
    ["the added half of a changed line takes its removed half along", [3], false, [1, 3]],
    ["the removed half of a changed line takes its added half along", [2], false, [2, 4]],
    ["an addition without a partner is alone", [5], false, [5]],
    ["a lone addition after context is alone", [7], false, [7]],
    ["the staged side discards only what was chosen", [3], true, [3]],
    ["context lines are no change", [6], false, []],
  ])("%s", (_, chosen, staged, expected) => {
    expect(linesDiscarded(run, chosen, staged)).toEqual(expected);
  });
});
