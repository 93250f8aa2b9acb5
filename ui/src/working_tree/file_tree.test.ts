import { describe, expect, it } from "vitest";
import type { RepositoryFileEntry } from "../records";
import { fileTreeRows } from "./file_tree";

const files: RepositoryFileEntry[] = [
  { path: "README.md", state: "clean" },
  { path: "a.txt", state: "modified" },
  { path: "a/b/c.txt", state: "added" },
  { path: "a/d.txt", state: "deleted" },
  { path: "z.txt", state: "ignored" },
];

const shape = (collapsed: string[]) =>
  fileTreeRows(files, new Set(collapsed)).map((row) => `${"  ".repeat(row.depth)}${row.name}${row.folder ? "/" : ` ${row.state}`}`);

describe("fileTreeRows", () => {
  it("builds folders from the separators, each once, in the listing's order", () => {
    expect(shape([])).toEqual([
      "README.md clean",
      "a.txt modified",
      "a/",
      "  b/",
      "    c.txt added",
      "  d.txt deleted",
      "z.txt ignored",
    ]);
  });

  it("hides everything below a collapsed folder, nested folders included", () => {
    expect(shape(["a"])).toEqual(["README.md clean", "a.txt modified", "a/", "z.txt ignored"]);
    expect(shape(["a/b"])).toEqual(["README.md clean", "a.txt modified", "a/", "  b/", "  d.txt deleted", "z.txt ignored"]);
  });
});
