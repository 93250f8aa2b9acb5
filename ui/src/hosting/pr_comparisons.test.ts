import { describe, expect, it } from "vitest";
import { comparisonWords } from "./pr_comparisons";

describe("comparisonWords", () => {
  it.each([
    [undefined, null, null],
    [{ behindBy: null, unresolvedCommentCount: null }, null, null],
    [{ behindBy: 0, unresolvedCommentCount: 0 }, null, null],
    [{ behindBy: 1, unresolvedCommentCount: 1 }, "behind by 1", "1 unresolved comment"],
    [{ behindBy: 12, unresolvedCommentCount: 3 }, "behind by 12", "3 unresolved comments"],
  ])("%j: %j, %j", (figures, behind, unresolved) => {
    const comparison = figures === undefined ? undefined : { repository: "o/r", number: 1, ...figures };
    expect(comparisonWords(comparison)).toEqual({ behind, unresolved });
  });
});
