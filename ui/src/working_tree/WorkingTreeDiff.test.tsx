import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import type { CommitFilePatch } from "../records";
import { WorkingTreeDiff } from "./WorkingTreeDiff";
import { WorkingTreeStore, type ChosenFile } from "./working_tree_store";

// As the native side answers a file past 32 MiB: Git compared it as binary,
// with no lines, and the sizes of both sides.
const tooLarge = (sizes: CommitFilePatch["tooLarge"]): CommitFilePatch => ({
  commit: "working-tree",
  parent: null,
  path: "big.log",
  oldPath: null,
  binary: true,
  truncated: false,
  byteCount: 0,
  lines: [],
  lineBlame: [],
  oldContent: null,
  newContent: null,
  contentTruncated: false,
  tooLarge: sizes,
});

const hooks = { summary: () => {}, changed: () => {}, recorded: () => {} };

function view(file: ChosenFile, patch: CommitFilePatch): string {
  const store = new WorkingTreeStore("/repository", hooks);
  return renderToStaticMarkup(<WorkingTreeDiff store={store} state={{ ...store.get(), file, patch }} />);
}

describe("WorkingTreeDiff of a file too large to compare", () => {
  it.each([
    [
      "an untracked file",
      { path: "big.log", list: "untracked" } as ChosenFile,
      { oldSize: null, newSize: 40_000_000 },
      "Too large to compare: the working-tree file is 40,000,000 bytes.",
    ],
    [
      "a staged change",
      { path: "big.log", list: "staged" } as ChosenFile,
      { oldSize: 6, newSize: 33_554_438 },
      "Too large to compare: the committed copy is 6 bytes and the staged copy 33,554,438 bytes.",
    ],
  ])("says so for %s, with the sizes, instead of a binary or empty diff", (_, file, sizes, text) => {
    const html = view(file, tooLarge(sizes));
    expect(html).toContain(text);
    expect(html).toContain("Files over 32 MiB (33,554,432 bytes) are not compared line by line.");
    expect(html).not.toContain("Binary file");
    expect(html).not.toContain("No changes to show");
    expect(html).not.toContain("Click a line to");
    // The file stays named above the note.
    expect(html).toContain('title="big.log"');
  });

  it("shows a binary file's own note when nothing is too large", () => {
    const html = view({ path: "big.log", list: "unstaged" }, { ...tooLarge(undefined), byteCount: 40 });
    expect(html).toContain("Binary file: no text diff (40 bytes of diff output)");
    expect(html).not.toContain("Too large to compare");
  });
});
