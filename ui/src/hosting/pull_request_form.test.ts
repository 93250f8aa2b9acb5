import { describe, expect, it } from "vitest";
import { bodyWithLinkedIssues, linkedIssues } from "./pull_request_form";

describe("linkedIssues", () => {
  it("reads numbers with or without #, other repositories' issues, and drops repeats", () => {
    expect(linkedIssues(" 12, #15  octo/tool#3 #12 ")).toEqual({ references: ["#12", "#15", "octo/tool#3"], problem: null });
    expect(linkedIssues("")).toEqual({ references: [], problem: null });
  });

  it.each(["#0", "12a", "#-1", "octo#3", "a/b/c#1", "#12345678901"])("refuses %s", (text) => {
    expect(linkedIssues(text).problem).toContain(text);
  });
});

describe("bodyWithLinkedIssues", () => {
  it("puts the Closes lines after the description, or alone", () => {
    expect(bodyWithLinkedIssues("Fixes the crash.\n\n", ["#12", "o/r#3"])).toBe("Fixes the crash.\n\nCloses #12\nCloses o/r#3");
    expect(bodyWithLinkedIssues("", ["#1"])).toBe("Closes #1");
    expect(bodyWithLinkedIssues("Text", [])).toBe("Text");
  });
});
