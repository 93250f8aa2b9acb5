import { describe, expect, it } from "vitest";
import type { RebasePlan } from "../action_records";
import { rebaseBranchAction } from "./branch_plans";
import { BASE, HEAD, TARGET } from "./plan_fixtures";

const commit = (n: number) => ({ id: String(n).repeat(40), subject: `c${n}` });

const rebasePlan = (change: Partial<RebasePlan> = {}): RebasePlan => ({
  contractVersion: 1,
  target: TARGET,
  targetName: "main",
  head: HEAD,
  mergeBase: BASE,
  subject: "Main work",
  kind: "rebase",
  commits: [commit(1)],
  files: [],
  additions: 0,
  deletions: 0,
  dirtyPaths: [],
  ...change,
});

describe("the review of a branch rebase", () => {
  it.each([
    [1, "1 commit of topic is replayed onto main (bbbbbbb)."],
    [3, "3 commits of topic are replayed onto main (bbbbbbb)."],
  ])("counts %i commit(s) in agreement", (count, line) => {
    const plan = rebasePlan({ commits: Array.from({ length: count }, (_, n) => commit(n + 1)) });
    expect(rebaseBranchAction("/r", "topic", "main", true).review(plan).lines[0]).toBe(line);
  });

  it("says that a branch not checked out is checked out and stays so", () => {
    const left = "topic is checked out first, and the repository stays on topic afterwards.";
    expect(rebaseBranchAction("/r", "topic", "main", false).review(rebasePlan()).lines).toContain(left);
    expect(rebaseBranchAction("/r", "topic", "main", false).review(rebasePlan({ kind: "fastForward" })).lines).toContain(left);
    expect(rebaseBranchAction("/r", "topic", "main", true).review(rebasePlan()).lines).not.toContain(left);
  });
});
