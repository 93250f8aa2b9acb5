import { describe, expect, it } from "vitest";
import type { CommitFilePatch, PatchLine } from "../records";
import { editedText, joinedText, lineText, newSideLine, splitTexts } from "./inline_edits";

describe("lineText", () => {
  it.each([
    ["a\nb\nc\n", 2, "b"],
    ["a\r\nb\r\nc", 2, "b"],
    ["a\r\nb\r\nc", 3, "c"],
    // A carriage return ending a last line without a line feed is text.
    ["a\nc\r", 2, "c\r"],
    ["a\r\r\nb", 1, "a\r"],
    ["\n", 1, ""],
    ["a\n", 2, null],
    ["", 1, null],
    ["a\nb", 0, null],
  ])("line of %j numbered %i is %j", (text, number, expected) => {
    expect(lineText(text, number)).toBe(expected);
  });
});

describe("texts sent by the inline edits", () => {
  it("edits lose trailing white space only, a trailing carriage return included", () => {
    expect(editedText("  indented\t \u00a0")).toBe("  indented");
    expect(editedText("c\r")).toBe("c");
    expect(editedText("   ")).toBe("");
  });

  it.each([
    ["left right", 4, "left", " right"],
    ["left  right  ", 6, "left", "right"],
    ["ab", 0, "", "ab"],
    ["ab", 2, "ab", ""],
    ["ab", 99, "ab", ""],
    ["a\tb", 1, "a", "\tb"],
  ])("splitting %j at %i sends %j and %j", (text, offset, left, right) => {
    expect(splitTexts(text, offset)).toEqual({ left, right });
  });

  it.each([
    ["a", "b", "a b"],
    ["a ", "b", "a b"],
    ["a", "  b", "a  b"],
    ["a\t", "b", "a\tb"],
    ["", "b", "b"],
    ["a", "", "a"],
    ["", "", ""],
    ["a", "b  ", "a b"],
    ["a  ", "", "a"],
    ["foo(", ")", "foo( )"],
  ])("joining %j with %j sends %j", (first, second, joined) => {
    expect(joinedText(first, second)).toBe(joined);
  });
});

describe("newSideLine", () => {
  const line = (kind: PatchLine["kind"], content: string, newLine: number | null): PatchLine => ({
    kind,
    content,
    oldLine: null,
    newLine,
    lineEnding: "lf",
  });
  const patch = (change: Partial<CommitFilePatch>): CommitFilePatch => ({
    commit: "working-tree",
    parent: null,
    path: "f.txt",
    oldPath: null,
    binary: false,
    truncated: false,
    byteCount: 0,
    lines: [],
    lineBlame: [],
    oldContent: null,
    newContent: null,
    contentTruncated: false,
    ...change,
  });

  it("reads the new side's whole text when the answer carries it", () => {
    const shown = [line("hunk", "@@ -1 +1,2 @@", null), line("addition", "+x", 1)];
    expect(newSideLine(patch({ lines: shown, newContent: "x\r\nfar below\r\n" }), 2)).toBe("far below");
  });

  it("falls back to the shown added and unchanged lines when the text was cut", () => {
    const shown = [line("deletion", "-gone", null), line("context", " kept", 4), line("addition", "+new", 5)];
    const cut = patch({ lines: shown, newContent: "partial", contentTruncated: true });
    expect(newSideLine(cut, 4)).toBe("kept");
    expect(newSideLine(cut, 5)).toBe("new");
    expect(newSideLine(cut, 6)).toBeNull();
  });
});
