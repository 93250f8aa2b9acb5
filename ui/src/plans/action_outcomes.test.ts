import { describe, expect, it } from "vitest";
import type { StashEntry } from "../action_records";
import type { HeadState, RepositoryState } from "../records";
import { pickOutcome, popOutcome, pushOutcome } from "./action_outcomes";

const answer = (head: HeadState, repositoryState: RepositoryState = "clean") => ({
  contractVersion: 1,
  repository: { path: "/r", name: "r", head, repositoryState, remotes: [] },
  output: "",
});
const main: HeadState = { kind: "branch", name: "main", commit: "c".repeat(40) };

describe("action outcomes", () => {
  it("names the commits applied and where, and stays silent when Git stopped", () => {
    const cases: [Parameters<typeof pickOutcome>, string | null][] = [
      [["cherryPick", ["abc1234def"], answer(main)], "Cherry-picked abc1234 onto main"],
      [["cherryPick", ["a1", "b2", "c3"], answer(main)], "Cherry-picked 3 commits onto main"],
      [["revert", ["abc1234def"], answer(main)], "Reverted abc1234 on main"],
      [["revert", ["abc1234def"], answer({ kind: "detached", commit: "d".repeat(40) })], "Reverted abc1234 on detached HEAD (ddddddd)"],
      [["cherryPick", ["abc1234def"], answer(main, "cherryPick")], null],
      [["revert", ["abc1234def"], answer(main, "revert")], null],
    ];
    for (const [args, expected] of cases) expect(pickOutcome(...args)).toBe(expected);
  });

  it("names the branch pushed and its destination", () => {
    expect(pushOutcome("main", "origin", "main", "normal")).toBe("Pushed main to origin");
    expect(pushOutcome("main", "origin", "trunk", "normal")).toBe("Pushed main to origin/trunk");
    expect(pushOutcome("main", "origin", "main", "forceWithLease")).toBe("Force-pushed main to origin with lease");
  });

  it("says a pop popped, unless the stash is still listed afterwards", () => {
    const entry = (reference: string, commit: string): StashEntry => ({ reference, commit, baseCommit: null, graphBaseCommit: null, message: "m", createdAt: 0 });
    const popped = entry("stash@{0}", "s0");
    expect(popOutcome(popped, [entry("stash@{0}", "s1")])).toBe("Popped stash@{0}");
    expect(popOutcome(popped, [popped])).toBe("Applied stash@{0}; it stays in the stash list");
  });
});
