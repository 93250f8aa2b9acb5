import { describe, expect, it, vi } from "vitest";
import type { BranchCheckoutPlan, ResetPlan } from "../action_records";
import { settle } from "../testing/fake_channel";
import { checkoutAction, checkoutChoices, checkoutOutcome, mergeChoices, mergeIntoBranchChoices } from "./branch_plans";
import { cherryPickAction, parentChoices, resetAction, resetChoices } from "./history_plans";
import { confirmReview, reviewPlanned, reviewStore, takeWay } from "./plan_review_store";
import { pullAction, pullChoices, pushChoices } from "./remote_plans";
import { keptStashAlerts } from "./review_model";
import { HEAD, TARGET, BASE, mergePlan, pushPlan, pullPlan, checkoutPlan, values, usePlanChannel } from "./plan_fixtures";

const channel = usePlanChannel();

describe("the choices a plan allows", () => {
  const branchHead = { headOnBranch: true, sourceIsLocalBranch: true };
  it.each([
    ["alreadyUpToDate", branchHead, []],
    ["fastForward", branchHead, ["default", "noFastForward", "squashMerge", "intoWorkingTree", "rebaseAndMerge"]],
    ["mergeCommit", branchHead, ["default", "squashMerge", "intoWorkingTree", "rebaseAndMerge"]],
    ["conflict", branchHead, ["default", "rebaseAndMerge"]],
    ["mergeCommit", { headOnBranch: true, sourceIsLocalBranch: false }, ["default", "squashMerge", "intoWorkingTree"]],
    ["conflict", { headOnBranch: false, sourceIsLocalBranch: true }, ["default"]],
  ] as const)("merge of kind %s (%o) offers %j", (kind, context, expected) => {
    expect(values(mergeChoices(mergePlan({ kind }), context))).toEqual(expected);
  });

  it.each([
    ["alreadyUpToDate", []],
    ["fastForward", ["default", "noFastForward", "squashMerge"]],
    ["mergeCommit", ["default", "squashMerge"]],
    ["conflict", []],
  ] as const)("merge into another branch of kind %s offers %j", (kind, expected) => {
    expect(values(mergeIntoBranchChoices(mergePlan({ kind })))).toEqual(expected);
  });

  it.each([
    ["localOnly", ["checkout"]],
    ["upToDate", ["checkout"]],
    ["remoteOnly", ["trackRemote"]],
    ["fastForward", ["fastForward", "localAsItIs"]],
    ["localAhead", ["localAsItIs", "resetToRemote"]],
    ["diverged", ["localAsItIs", "resetToRemote"]],
  ] as const)("checkout of a %s branch offers %j", (relationship, expected) => {
    expect(values(checkoutChoices(checkoutPlan(relationship)))).toEqual(expected);
  });

  it("offers no checkout of a branch another worktree holds", () => {
    const plan = { ...checkoutPlan("localOnly"), checkedOutWorktree: { path: "/w" } as BranchCheckoutPlan["checkedOutWorktree"] };
    expect(checkoutChoices(plan)).toEqual([]);
  });

  it("marks throwing commits away as dangerous", () => {
    const reset = checkoutChoices(checkoutPlan("diverged")).find((choice) => choice.value === "resetToRemote");
    expect(reset?.danger).toBe(true);
  });

  it.each([
    [{}, ["normal"]],
    [{ localAhead: 0 }, []],
    [{ remoteAhead: 2, forceWithLeaseAvailable: true }, ["forceWithLease"]],
    [{ upstream: null, upstreamTarget: null, willSetUpstream: true }, ["normal"]],
    // A new branch at a commit the remote has: the push makes its branch.
    [{ upstream: null, upstreamTarget: null, willSetUpstream: true, localAhead: 0 }, ["normal"]],
  ] as const)("push of %o offers %j", (change, expected) => {
    expect(values(pushChoices(pushPlan(change)))).toEqual(expected);
  });

  it.each([
    [{}, ["pull"]],
    [{ remoteAhead: 0 }, []],
    [{ localAhead: 1 }, []],
    [{ upstreamTarget: null, remoteAhead: 0, localAhead: 1 }, []],
  ] as const)("pull of %o offers %j", (change, expected) => {
    expect(values(pullChoices(pullPlan(change)))).toEqual(expected);
  });

  it.each([
    [[], [], "Match the commit exactly."],
    [["a.txt", "new.txt"], ["new.txt"], "Match the commit exactly; changes to 1 local path are thrown away; 1 untracked file is kept."],
    [["b.txt"], [], "Match the commit exactly; changes to 1 local path are thrown away."],
    [["n1", "n2"], ["n1", "n2"], "Match the commit exactly; 2 untracked files are kept."],
  ])("a hard reset with local changes %j (untracked kept %j) says %s", (dirtyPaths, keptUntrackedPaths, expected) => {
    const plan = { dirtyPaths, keptUntrackedPaths } as unknown as ResetPlan;
    expect(resetChoices(plan).find((choice) => choice.value === "hard")?.detail).toBe(expected);
  });

  it("opens a reset review on Mixed, as Git resets by default", async () => {
    void reviewPlanned(resetAction("/r", TARGET), vi.fn());
    channel().last().resolve({ target: TARGET, head: HEAD, subject: "s", commits: [], files: [], additions: 0, deletions: 0, dirtyPaths: [], keptUntrackedPaths: [], targetReachableFromHead: true, recoveryCommand: "" });
    await settle();
    const session = reviewStore.get().session;
    expect(session?.choices[session.choice].value).toBe("mixed");
  });

  it("names the local changes a checkout or pull carries over, and those the move also changes", () => {
    const checkout = checkoutAction("/r", "topic", null).review({
      ...checkoutPlan("localOnly"),
      remote: null,
      carriedPaths: ["a.txt", "u.txt"],
      touchedPaths: ["a.txt"],
    });
    expect(checkout.lines[1]).toBe(
      "2 local changes are carried over: the switch keeps them where it can, otherwise they are stashed before it and restored after it.",
    );
    expect(checkout.dirty).toEqual({ paths: ["a.txt", "u.txt"], blocking: false });
    expect(checkout.warnings).toEqual([
      "The switch also changes a.txt: restoring it may conflict; the stash is then kept for you to resolve.",
    ]);
    const clean = checkoutAction("/r", "topic", null).review({ ...checkoutPlan("localOnly"), remote: null });
    expect([clean.lines.length, clean.dirty, clean.warnings]).toEqual([1, null, []]);

    const pull = pullAction("/r", async () => true).review({
      ...pullPlan({ dirtyPaths: ["p.txt"], touchedPaths: ["p.txt"] }),
      fetched: true,
    });
    expect(pull.lines).toContain("1 local change is carried over: stashed before the pull and restored after it.");
    expect(pull.warnings).toEqual([
      "The pull also changes p.txt: restoring it may conflict; the stash is then kept for you to resolve.",
    ]);
  });

  it("names the stash a restore kept, where it stands and what to do", () => {
    const kept = { reference: "stash@{0}", message: "On main: Quorvanta auto-stash before checking out topic", commit: "5".repeat(40) };
    const answer = (state: string) => ({ repository: { repositoryState: state }, stashed: true, output: "", keptStash: kept });
    expect(checkoutOutcome(answer("conflict"))).toBe(
      "Local changes could not be restored cleanly: they are kept in stash@{0} (5555555, “On main: Quorvanta auto-stash before checking out topic”). The conflicted files are listed under Uncommitted changes.",
    );
    expect(pullAction("/r", async () => true).outcome?.(answer("clean"), { ...pullPlan({ remoteAhead: 3 }), fetched: true })).toBe(
      "Pulled 3 commits (fast-forward). Local changes could not be restored cleanly: they are kept in stash@{0} (5555555, “On main: Quorvanta auto-stash before checking out topic”); pop it from the stash list to bring them back.",
    );
    expect(
      pullAction("/r", async () => true).outcome?.({ ...answer("clean"), keptStash: null }, { ...pullPlan({ remoteAhead: 1 }), fetched: true }),
    ).toBe("Pulled 1 commit (fast-forward)");
    expect(checkoutOutcome({ ...answer("clean"), keptStash: null })).toBe(
      "Local changes were stashed before the checkout and restored after it.",
    );
  });

  it("says a checkout succeeded when another stash, stored while it ran, kept the changes aside", () => {
    const kept = { reference: "stash@{1}", message: "On main: Quorvanta auto-stash before checking out topic", commit: "5".repeat(40), anotherStashStored: true };
    expect(checkoutOutcome({ repository: { repositoryState: "clean" }, stashed: true, output: "", keptStash: kept })).toBe(
      "The checkout succeeded. Another stash was stored while it ran, so the local changes were not restored: they are kept in stash@{1} (5555555, “On main: Quorvanta auto-stash before checking out topic”); pop it from the stash list to bring them back.",
    );
    expect(keptStashAlerts(kept)).toBe(false);
    expect(keptStashAlerts({ ...kept, anotherStashStored: false })).toBe(true);
  });

  it("reviews a checkout planned without a remote by what it does", () => {
    const review = checkoutAction("/r", "topic", null).review({ ...checkoutPlan("localOnly"), remote: null });
    expect(review.lines[0]).toBe("HEAD switches to topic.");
  });

  it("asks for a parent only for merge commits, and runs only the parent the plan was made with", () => {
    const pick = (parents: string[], mainline: number | null) => ({ parents, mainline }) as never;
    expect(values(parentChoices(pick([BASE], null), "Revert"))).toEqual([null]);
    expect(values(parentChoices(pick([BASE, TARGET], null), "Revert"))).toEqual([]);
    expect(values(parentChoices(pick([BASE, TARGET], 2), "Revert"))).toEqual([2]);
  });

  it("plans a merge's pick again against the parent the user takes, and runs it with that parent", async () => {
    const plan = (mainline: number | null) => ({
      contractVersion: 1,
      commit: TARGET,
      head: HEAD,
      subject: "Merge topic",
      parents: [BASE, HEAD],
      mainline,
      files: [],
      additions: 0,
      deletions: 0,
      dirtyPaths: [],
      alreadyReachable: false,
    });
    void reviewPlanned(cherryPickAction("/r", TARGET), vi.fn());
    expect(channel().sent()).toEqual([`plan_cherry_pick {"path":"/r","commit":"${TARGET}","mainline":null}`]);
    channel().last().resolve(plan(null));
    await settle();
    expect(reviewStore.get().session).toMatchObject({
      choices: [],
      nothingToDo: "A merge commit: choose the parent its changes are taken against.",
      ways: [{ label: "Cherry-pick against parent 1" }, { label: "Cherry-pick against parent 2" }],
    });
    void takeWay(1);
    await settle();
    expect(channel().last().args).toEqual({ path: "/r", commit: TARGET, mainline: 2 });
    channel().last().resolve(plan(2));
    await settle();
    const session = reviewStore.get().session;
    expect(session?.choices.map((choice) => choice.value)).toEqual([2]);
    expect(session?.ways.map((way) => way.label)).toEqual(["Cherry-pick against parent 1"]);
    expect(session?.content?.lines).toContain(`A merge commit: its changes are taken against parent 2 (${HEAD.slice(0, 7)}).`);
    void confirmReview();
    await settle();
    expect(channel().last().name).toBe("execute_cherry_pick");
    expect(channel().last().args).toMatchObject({ mainline: 2 });
    // Answered, so the repository's queue is free for the next case.
    channel().last().resolve({ contractVersion: 1, repository: { path: "/r" } });
    await settle();
  });
});
