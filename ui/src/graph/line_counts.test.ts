import { describe, expect, it } from "vitest";
import { compactCount, lineCounts } from "./line_counts";

describe("line counts", () => {
  it.each([
    [0, "0"],
    [999, "999"],
    [1000, "1k"],
    [1299, "1.2k"],
    [9999, "9.9k"],
    [35_400, "35k"],
    [999_999, "999k"],
    [1_150_000, "1.1M"],
  ])("shortens %i to %s", (count, shown) => {
    expect(compactCount(count)).toBe(shown);
  });

  it("signs both counts and keeps the exact figures for the title", () => {
    expect(lineCounts(12_345, 3)).toEqual({
      added: "+12k",
      removed: "\u22123",
      title: "12,345 lines added, 3 removed",
    });
  });
});
