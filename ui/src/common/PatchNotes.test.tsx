import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import type { CommitFilePatch } from "../records";
import { PatchNotes } from "./PatchNotes";

const patch: CommitFilePatch = {
  commit: "working-tree",
  parent: null,
  path: "a.bin",
  oldPath: null,
  binary: true,
  truncated: false,
  byteCount: 40,
  lines: [],
  lineBlame: [],
  oldContent: null,
  newContent: null,
  contentTruncated: false,
};

describe("PatchNotes", () => {
  it.each([
    ["each note the patch carries", ["Shown without textconv: <x>", "Compared without the clean filter"], 2],
    ["nothing for a patch without notes", undefined, 0],
    ["nothing for an empty list", [], 0],
  ])("shows %s", (_, notes, count) => {
    const html = renderToStaticMarkup(<PatchNotes patch={{ ...patch, notes }} />);
    expect(html.match(/<li>/g)?.length ?? 0).toBe(count);
    for (const note of notes ?? []) expect(html).toContain(note.replace("<", "&lt;").replace(">", "&gt;"));
  });
});
