import { describe, expect, it } from "vitest";
import type { RepositorySummary } from "../records";
import { tabGroups } from "./tab_groups";

const tab = (path: string, gitDirectory: string, gitCommonDirectory: string) =>
  ({ path, name: path.split("/").at(-1), gitDirectory, gitCommonDirectory }) as RepositorySummary;

describe("tabGroups", () => {
  it("puts linked worktrees under their main working tree, groups in first-seen order", () => {
    const groups = tabGroups([
      tab("/w/app-fix", "/w/app/.git/worktrees/app-fix", "/w/app/.git"),
      tab("/w/lib", "/w/lib/.git", "/w/lib/.git"),
      tab("/w/app", "/w/app/.git", "/w/app/.git"),
      tab("/w/app-docs", "/w/app/.git/worktrees/app-docs", "/w/app/.git"),
    ]);
    expect(groups.map((group) => group.tabs.map((member) => member.path))).toEqual([
      ["/w/app", "/w/app-fix", "/w/app-docs"],
      ["/w/lib"],
    ]);
  });
});
