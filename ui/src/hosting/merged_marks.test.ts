import { describe, expect, it } from "vitest";
import type { MergedPullRequestsPage } from "../bridge/hosting";
import { MergedMarks } from "./merged_marks";

// A page of `count` merged pull requests whose marks take 8 + 2 × (40 + 20 + 4) = 136 bytes each.
const pageOf = (repository: string, count: number): MergedPullRequestsPage => ({
  pullRequests: Array.from({ length: count }, (_, at) => ({
    provider: "github",
    number: at + 1,
    title: "t",
    state: "merged",
    draft: false,
    author: "a",
    branch: "b",
    targetBranchName: "main",
    headSha: "1".repeat(40),
    createdAt: "2024-01-01T00:00:00Z",
    url: "",
    merged: { sha: "2".repeat(40), mergedAt: "2024-01-02T00:00:00Z", sourceRepository: null, repository },
  })),
  complete: true,
  nextCursor: null,
  recordsComplete: true,
});

describe("MergedMarks", () => {
  it("holds repositories up to its size, letting go of the one used longest ago", () => {
    const marks = new MergedMarks(136 * 5);
    marks.remember("o/a", pageOf("o/a", 2));
    marks.remember("o/b", pageOf("o/b", 2));
    expect(marks.marks("O/A")?.get(2)?.sha).toBe("2".repeat(40));
    marks.remember("o/c", pageOf("o/c", 2));
    expect(marks.marks("o/b")).toBeUndefined();
    expect(marks.marks("o/a")).toBeDefined();
    expect(marks.bytes).toBe(136 * 4);
    // Too large to hold at all: answered, not held, and nothing else let go.
    expect(marks.remember("o/huge", pageOf("o/huge", 6)).size).toBe(6);
    expect(marks.marks("o/huge")).toBeUndefined();
    expect(marks.marks("o/a")).toBeDefined();
    expect(marks.bytes).toBe(136 * 4);
  });
});
