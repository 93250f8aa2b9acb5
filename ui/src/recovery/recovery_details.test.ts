import { describe, expect, it } from "vitest";
import type { OperationRecoveryPlan } from "../action_records";
import type { WorkingTreeEntry } from "../records";
import { conflictsNow, keptStop, recoveryActions, recoveryDetails } from "./recovery_store";

const plan = (change: Partial<OperationRecoveryPlan> = {}): OperationRecoveryPlan => ({
  contractVersion: 1,
  state: "rebase",
  conflictedPaths: ["a.txt"],
  rerereEnabled: false,
  rerereAutoupdate: false,
  mergeDrivers: [],
  commits: [],
  canContinue: false,
  canSkip: true,
  canAbort: true,
  continueCommand: "git rebase --continue",
  skipCommand: "git rebase --skip",
  abortCommand: "git rebase --abort",
  safetyRef: null,
  originalHead: null,
  ...change,
});

describe("recoveryDetails", () => {
  it("names every action's command line, and rerere when it is off", () => {
    expect(recoveryDetails(plan())).toEqual([
      "Git does not reuse recorded conflict resolutions (rerere is off).",
      "Continue runs: git rebase --continue",
      "Skip runs: git rebase --skip",
      "Abort runs: git rebase --abort",
    ]);
  });

  it("names the safety reference with its head, rerere with auto-update, and each path's merge driver", () => {
    const details = recoveryDetails(
      plan({
        state: "merge",
        canSkip: false,
        skipCommand: null,
        continueCommand: "git merge --continue",
        abortCommand: "git merge --abort",
        rerereEnabled: true,
        rerereAutoupdate: true,
        mergeDrivers: [{ path: "CHANGELOG.md", name: "union" }],
        safetyRef: "refs/quorvanta/rebase-backups/topic",
        originalHead: "0123456789abcdef0123456789abcdef01234567",
      }),
    );
    expect(details).toEqual([
      "The branch as it was before the rebase (01234567) is kept in refs/quorvanta/rebase-backups/topic.",
      "Git reuses recorded conflict resolutions (rerere) and stages them.",
      "CHANGELOG.md merges with the driver “union”.",
      "Continue runs: git merge --continue",
      "Abort runs: git merge --abort",
    ]);
  });
});

describe("keptStop", () => {
  const words = "Git stopped the cherry-pick:\nCONFLICT (content): Merge conflict in a.txt";
  it("drops Git's words of a stop once a plan lists conflicts, so they never outlive them", () => {
    expect(keptStop(words, plan({ conflictedPaths: ["a.txt"] }))).toBeNull();
    expect(keptStop(words, plan({ conflictedPaths: [] }))).toBe(words);
    expect(keptStop(null, plan({ conflictedPaths: [] }))).toBeNull();
  });
});

describe("the paths in conflict now", () => {
  const entry = (path: string, conflicted: boolean) => ({ path, conflicted, ignored: false }) as WorkingTreeEntry;
  it.each([
    { name: "the status not read yet: the plan's", entries: null, now: ["a.txt"], continues: false },
    { name: "the status after a path was marked resolved", entries: [entry("a.txt", false)], now: [], continues: true },
    { name: "the status listing another path", entries: [entry("a.txt", false), entry("b.txt", true)], now: ["b.txt"], continues: false },
  ])("$name", ({ entries, now, continues }) => {
    const read = plan({ conflictedPaths: ["a.txt"], canContinue: false });
    expect(conflictsNow(read, entries)).toEqual(now);
    const offered = recoveryActions(read, conflictsNow(read, entries));
    expect(offered.find(({ action }) => action === "continue")?.enabled).toBe(continues);
  });
});
