import { describe, expect, it } from "vitest";
import type { ReferenceFilterTerm, ReferenceQueryResponse } from "../records";
import { describeTerm, filterSummary } from "./filter_summary";

const term = (change: Partial<ReferenceFilterTerm>): ReferenceFilterTerm => ({
  raw: "x",
  negated: false,
  focused: false,
  selector: null,
  pattern: "x",
  mode: "substring",
  ...change,
});

function response(change: Partial<ReferenceQueryResponse>): ReferenceQueryResponse {
  return {
    contractVersion: 1,
    query: "",
    totalReferences: 12,
    matchedReferences: 12,
    localBranchNames: [],
    references: [],
    parsedTerms: [],
    diagnostics: [],
    ...change,
  };
}

describe("describeTerm", () => {
  it.each([
    [term({ pattern: "main" }), "Shows all references with names containing “main”"],
    [
      term({ negated: true, selector: "branch", pattern: "^fix", mode: "regex" }),
      "Hides local and remote branches with names matching /^fix/",
    ],
    [term({ selector: "tag", pattern: "*" }), "Shows tags with every name"],
    [term({ focused: true, selector: "remote", pattern: "dev" }), "History from remote branches with names containing “dev”"],
    [term({ location: "local", pattern: "local" }), "Keeps references only on this machine"],
    [term({ location: "origin", negated: true, pattern: "origin" }), "Hides references on the remote origin"],
  ])("%o", (given, expected) => {
    expect(describeTerm(given)).toBe(expected);
  });
});

describe("filterSummary", () => {
  it("shows each term by its text, each diagnostic with its term, and the match count", () => {
    const summary = filterSummary(
      response({
        query: "-~main branch: feature",
        matchedReferences: 0,
        parsedTerms: [term({ raw: "feature", pattern: "feature" })],
        diagnostics: [
          { level: "error", token: "-~main", message: "smart history filters cannot be negated" },
          { level: "error", token: "branch:", message: "filters need a search term after `:`" },
        ],
      }),
      "-~main branch: feature",
    );
    expect(summary).toEqual({
      chips: [{ text: "feature", title: "Shows all references with names containing “feature”", tone: "include" }],
      diagnostics: [
        { token: "-~main", message: "smart history filters cannot be negated" },
        { token: "branch:", message: "filters need a search term after `:`" },
      ],
      count: "0 of 12 references",
      pending: false,
    });
  });

  it("has no count without terms and marks an answer for older text as pending", () => {
    expect(filterSummary(response({ query: "" }), "").count).toBeNull();
    expect(filterSummary(response({ query: "mai" }), "main").pending).toBe(true);
    expect(filterSummary(null, "main").pending).toBe(true);
    expect(filterSummary(null, "").pending).toBe(false);
  });
});
