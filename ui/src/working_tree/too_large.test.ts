import { describe, expect, it } from "vitest";
import { tooLargeText } from "./too_large";

describe("tooLargeText", () => {
  it("names each side of the diff with its size", () => {
    const limit = "Files over 32 MiB (33,554,432 bytes) are not compared line by line.";
    const cases: [Parameters<typeof tooLargeText>[0], boolean, string][] = [
      [{ oldSize: 6, newSize: 33554438 }, false, `Too large to compare: the staged copy is 6 bytes and the working-tree file 33,554,438 bytes. ${limit}`],
      [{ oldSize: 6, newSize: 33554438 }, true, `Too large to compare: the committed copy is 6 bytes and the staged copy 33,554,438 bytes. ${limit}`],
      [{ oldSize: null, newSize: 40000000 }, false, `Too large to compare: the working-tree file is 40,000,000 bytes. ${limit}`],
      [{ oldSize: 40000000, newSize: null }, true, `Too large to compare: the committed copy is 40,000,000 bytes. ${limit}`],
    ];
    for (const [sizes, staged, text] of cases) expect(tooLargeText(sizes, staged)).toBe(text);
  });
});
