import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type {
  BranchCheckoutPlan,
  BranchDeletePlan,
  BranchUpstreamResetPlan,
  MergePlan,
  PullPlan,
  PushPlan,
  ResetPlan,
} from "../action_records";
import { FakeChannel, settle } from "../testing/fake_channel";
import {
  checkoutAction,
  checkoutChoices,
  checkoutOutcome,
  deleteBranchAction,
  mergeAction,
  mergeChoices,
  mergeIntoBranchAction,
  mergeIntoBranchChoices,
  rebaseAction,
  rebaseBranchAction,
  upstreamResetAction,
} from "./branch_plans";
import {
  cherryPickAction,
  cherryPickSelectionAction,
  dropCommitAction,
  fastForwardAction,
  parentChoices,
  rebaseActionPlan,
  rebaseSelectionAction,
  reorderAction,
  resetAction,
  resetChoices,
  revertAction,
} from "./history_plans";
import { chooseOption, closeReview, confirmReview, reviewPlanned, reviewStore, takeWay } from "./plan_review_store";
import { pullAction, pullChoices, pushAction, pushChoices, recentTagPushAction, stackPushAction } from "./remote_plans";
import { asksForReviewAgain, repositoryOf, type PlannedAction } from "./review_model";

let channel: FakeChannel;

beforeEach(() => {
  channel = new FakeChannel();
  (globalThis as { webkit?: unknown }).webkit = { messageHandlers: { quorvanta: channel } };
});

afterEach(() => {
  closeReview();
  delete (globalThis as { webkit?: unknown }).webkit;
});

const HEAD = "a".repeat(40);
const TARGET = "b".repeat(40);
const BASE = "c".repeat(40);

const mergePlan = (change: Partial<MergePlan> = {}): MergePlan => ({
  contractVersion: 1,
  target: TARGET,
  targetName: "topic",
  head: HEAD,
  mergeBase: BASE,
  subject: "Topic work",
  kind: "mergeCommit",
  commits: [{ id: TARGET, subject: "Topic work" }],
  files: [],
  additions: 0,
  deletions: 0,
  dirtyPaths: [],
  ...change,
});

const pushPlan = (change: Partial<PushPlan> = {}): PushPlan => ({
  contractVersion: 1,
  branch: "main",
  remote: "origin",
  remoteBranch: "main",
  upstream: "origin/main",
  head: HEAD,
  upstreamTarget: TARGET,
  localAhead: 1,
  remoteAhead: 0,
  willSetUpstream: false,
  forceWithLeaseAvailable: false,
  remoteCommits: [],
  ...change,
});

const pullPlan = (change: Partial<PullPlan> = {}): PullPlan => ({
  contractVersion: 1,
  branch: "main",
  remote: "origin",
  remoteBranch: "main",
  upstream: "origin/main",
  head: HEAD,
  upstreamTarget: TARGET,
  localAhead: 0,
  remoteAhead: 2,
  dirtyPaths: [],
  touchedPaths: [],
  ...change,
});

const checkoutPlan = (relationship: BranchCheckoutPlan["relationship"]): BranchCheckoutPlan => ({
  contractVersion: 1,
  checkedOutWorktree: null,
  branch: "topic",
  remote: "origin",
  relationship,
  localAhead: 1,
  remoteAhead: 1,
  carriedPaths: [],
  touchedPaths: [],
});

const values = <C>(choices: { value: C }[]) => choices.map((choice) => choice.value);

// A fetch that succeeded at once.
const fetched = async () => true;

// What the execute of `action` sends for `plan` and `choice`.
async function executed<P, C>(action: PlannedAction<P, C>, plan: P, choice: C): Promise<string> {
  const running = action.execute(plan, choice);
  await settle();
  const call = channel.last();
  // Answered, so the repository's queue is free for the next case.
  call.resolve(null);
  await running;
  return `${call.name} ${JSON.stringify(call.args)}`;
}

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
    channel.last().resolve({ target: TARGET, head: HEAD, subject: "s", commits: [], files: [], additions: 0, deletions: 0, dirtyPaths: [], keptUntrackedPaths: [], targetReachableFromHead: true, recoveryCommand: "" });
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
    expect(checkout.lines[1]).toBe("2 local changes are carried over: stashed before the switch and restored after it.");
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

  it("names the stash a conflicting restore kept", () => {
    const kept = { reference: "stash@{0}", message: "On main: Quorvanta auto-stash before checking out topic" };
    const answer = (state: string) => ({ repository: { repositoryState: state }, stashed: true, output: "", keptStash: kept });
    expect(checkoutOutcome(answer("conflict"))).toBe(
      "Local changes could not be restored cleanly: they are kept in stash@{0} (“On main: Quorvanta auto-stash before checking out topic”). The conflicted files are listed under Uncommitted changes.",
    );
    expect(pullAction("/r", async () => true).outcome?.(answer("clean"), { ...pullPlan(), fetched: true })).toBe(
      "Local changes could not be restored cleanly: they are kept in stash@{0} (“On main: Quorvanta auto-stash before checking out topic”).",
    );
    expect(checkoutOutcome({ ...answer("clean"), keptStash: null })).toBe(
      "Local changes were stashed before the checkout and restored after it.",
    );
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
    expect(channel.sent()).toEqual([`plan_cherry_pick {"path":"/r","commit":"${TARGET}","mainline":null}`]);
    channel.last().resolve(plan(null));
    await settle();
    expect(reviewStore.get().session).toMatchObject({
      choices: [],
      nothingToDo: "A merge commit: choose the parent its changes are taken against.",
      ways: [{ label: "Cherry-pick against parent 1" }, { label: "Cherry-pick against parent 2" }],
    });
    void takeWay(1);
    await settle();
    expect(channel.last().args).toEqual({ path: "/r", commit: TARGET, mainline: 2 });
    channel.last().resolve(plan(2));
    await settle();
    const session = reviewStore.get().session;
    expect(session?.choices.map((choice) => choice.value)).toEqual([2]);
    expect(session?.ways.map((way) => way.label)).toEqual(["Cherry-pick against parent 1"]);
    expect(session?.content?.lines).toContain(`A merge commit: its changes are taken against parent 2 (${HEAD.slice(0, 7)}).`);
    void confirmReview();
    await settle();
    expect(channel.last().name).toBe("execute_cherry_pick");
    expect(channel.last().args).toMatchObject({ mainline: 2 });
    // Answered, so the repository's queue is free for the next case.
    channel.last().resolve({ contractVersion: 1, repository: { path: "/r" } });
    await settle();
  });
});

describe("what an execute sends back of the plan", () => {
  const path = "/r";
  const rebasePlan = { ...mergePlan(), kind: "rebase" as const, targetName: "main" };

  it.each<[string, () => Promise<string>, string]>([
    [
      "merge",
      () => executed(mergeAction(path, " topic ", "topic", { headLabel: "main", headOnBranch: true, sourceIsLocalBranch: true }), mergePlan(), "noFastForward"),
      `execute_merge {"path":"/r","target":" topic ","sourceName":"topic","expectedHead":"${HEAD}","expectedTarget":"${TARGET}","mode":"noFastForward"}`,
    ],
    [
      "merge into a branch",
      () => executed(mergeIntoBranchAction(path, "release", "main"), mergePlan(), "squashMerge"),
      `execute_merge_into_branch {"path":"/r","destination":"release","source":"main","expectedHead":"${HEAD}","expectedTarget":"${TARGET}","mode":"squashMerge"}`,
    ],
    [
      "checkout against a remote",
      () => executed(checkoutAction(path, "topic", "origin"), checkoutPlan("diverged"), "resetToRemote"),
      `execute_branch_checkout {"path":"/r","branch":"topic","remote":"origin","mode":"resetToRemote"}`,
    ],
    [
      "checkout of the local branch as it is",
      () => executed(checkoutAction(path, "topic", "origin"), checkoutPlan("diverged"), "localAsItIs"),
      `execute_branch_checkout {"path":"/r","branch":"topic","remote":null,"mode":"checkout"}`,
    ],
    [
      "branch deletion with its worktree",
      () =>
        executed(
          deleteBranchAction(path, "topic"),
          { branch: "topic", target: TARGET, worktree: { path: "/w" } } as BranchDeletePlan,
          true,
        ),
      `delete_branch_and_worktree {"path":"/r","branch":"topic","expectedTarget":"${TARGET}","expectedWorktree":"/w","force":true}`,
    ],
    [
      "branch deletion",
      () => executed(deleteBranchAction(path, "topic"), { branch: "topic", target: TARGET, worktree: null } as BranchDeletePlan, false),
      `delete_branch {"path":"/r","branch":"topic","expectedTarget":"${TARGET}","force":false}`,
    ],
    [
      "pull",
      () => executed(pullAction(path, fetched), { ...pullPlan(), fetched: true }, "pull"),
      `execute_pull {"path":"/r","expectedHead":"${HEAD}","expectedUpstream":"origin/main","expectedUpstreamTarget":"${TARGET}"}`,
    ],
    [
      "push setting the upstream",
      () => executed(pushAction(path, fetched), pushPlan({ upstream: null, upstreamTarget: null }), "normal"),
      `execute_push {"path":"/r","expectedHead":"${HEAD}","expectedUpstream":null,"expectedUpstreamTarget":null,"mode":"normal"}`,
    ],
    [
      "reset",
      () => executed(resetAction(path, "HEAD~1"), { target: TARGET, head: HEAD } as never, "hard"),
      `execute_reset {"path":"/r","target":"${TARGET}","expectedHead":"${HEAD}","mode":"hard"}`,
    ],
    [
      "fast-forward",
      () => executed(fastForwardAction(path, "origin/main"), { target: TARGET, head: HEAD } as never, "fastForward"),
      `execute_fast_forward {"path":"/r","target":"${TARGET}","expectedHead":"${HEAD}","expectedTarget":"${TARGET}"}`,
    ],
    [
      "cherry-pick of a merge",
      () => executed(cherryPickAction(path, "x"), { commit: TARGET, head: HEAD } as never, 2),
      `execute_cherry_pick {"path":"/r","commit":"${TARGET}","expectedHead":"${HEAD}","mainline":2}`,
    ],
    [
      "revert",
      () => executed(revertAction(path, "x"), { commit: TARGET, head: HEAD } as never, null),
      `execute_revert {"path":"/r","commit":"${TARGET}","expectedHead":"${HEAD}","mainline":null}`,
    ],
    [
      "cherry-pick of a selection, in the plan's order",
      () =>
        executed(
          cherryPickSelectionAction(path, [TARGET, BASE]),
          { head: HEAD, commits: [{ commit: BASE }, { commit: TARGET }] } as never,
          "pick",
        ),
      `execute_cherry_pick_selection {"path":"/r","commits":["${BASE}","${TARGET}"],"expectedHead":"${HEAD}"}`,
    ],
    [
      "rebase",
      () => executed(rebaseAction(path, "main", "topic"), rebasePlan, "rebase"),
      `execute_rebase {"path":"/r","target":"main","expectedHead":"${HEAD}","expectedTarget":"${TARGET}"}`,
    ],
    [
      "rebase of another branch",
      () => executed(rebaseBranchAction(path, "topic", "main", false), rebasePlan, "rebase"),
      `execute_rebase_branch {"path":"/r","branch":"topic","target":"main","expectedHead":"${HEAD}","expectedTarget":"${TARGET}"}`,
    ],
    [
      "rebase of a selection",
      () => executed(rebaseSelectionAction(path, [TARGET], "main", "topic"), rebasePlan, "rebase"),
      `execute_rebase_selection {"path":"/r","commits":["${TARGET}"],"target":"main","expectedHead":"${HEAD}","expectedTarget":"${TARGET}","expectedBranch":"topic"}`,
    ],
    [
      "drop",
      () => executed(dropCommitAction(path, "x"), { commit: TARGET, head: HEAD, base: BASE } as never, "drop"),
      `execute_drop_commit {"path":"/r","commit":"${TARGET}","expectedHead":"${HEAD}","expectedBase":"${BASE}"}`,
    ],
    [
      "reorder",
      () => executed(reorderAction(path, "s", "t", "after"), { source: TARGET, target: BASE, head: HEAD, base: BASE } as never, "reorder"),
      `execute_commit_reorder {"path":"/r","source":"${TARGET}","target":"${BASE}","placement":"after","expectedHead":"${HEAD}","expectedBase":"${BASE}"}`,
    ],
    [
      "fixup",
      () => executed(rebaseActionPlan(path, [TARGET], "fixup"), { head: HEAD, base: BASE } as never, "fixup"),
      `execute_interactive_rebase_action {"path":"/r","commits":["${TARGET}"],"action":"fixup","expectedHead":"${HEAD}","expectedBase":"${BASE}"}`,
    ],
  ])("%s", async (_name, run, expected) => {
    expect(await run()).toBe(expected);
  });

  it("sends whole plans back unchanged where the command takes the plan", async () => {
    const reset: BranchUpstreamResetPlan = {
      contractVersion: 1,
      branch: "main",
      upstream: "origin/main",
      head: HEAD,
      target: TARGET,
      current: true,
      localAhead: 1,
      remoteAhead: 0,
    };
    expect(await executed(upstreamResetAction("/r", "main", "origin/main"), reset, "reset")).toBe(
      `execute_branch_upstream_reset {"path":"/r","plan":${JSON.stringify(reset)}}`,
    );
    const stack = { contractVersion: 1, branch: "b", remote: "origin", pushUrl: "u", rootBranch: "main", rootTarget: BASE, branches: [] };
    expect(await executed(stackPushAction("/r", "b", "origin"), stack, "push")).toBe(
      `execute_stack_push {"path":"/r","expected":${JSON.stringify(stack)}}`,
    );
  });
});

describe("the ways on from a push or a pull", () => {
  const rejected = "Git failed: To /remote.git\n ! [rejected]        main -> main (fetch first)\nerror: failed to push";
  const stale = "Git failed: To /remote.git\n ! [rejected]        main -> main (stale info)\nerror: failed to push";
  const labels = () => reviewStore.get().session?.ways.map((way) => way.label);

  async function runPush(fetch: () => Promise<boolean>, plan: PushPlan, mode: number, failure: string) {
    void reviewPlanned(pushAction("/r", fetch), vi.fn());
    channel.last().resolve(plan);
    await settle();
    chooseOption(mode);
    void confirmReview();
    await settle();
    channel.last().reject(failure);
    await settle();
  }

  it("offers Fetch after a rejected push, then merge, rebase and a lease that lists what it takes off", async () => {
    const fetch = vi.fn(async () => true);
    await runPush(fetch, pushPlan(), 0, rejected);
    expect(reviewStore.get().session?.error).toBe(
      `origin/main has commits that main lacks: someone pushed since the last fetch. Fetch, then merge or rebase.\n\n${rejected}`,
    );
    expect(labels()).toEqual(["Fetch"]);

    void takeWay(0);
    await settle();
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(channel.last().name).toBe("plan_push");
    const theirs = [{ id: TARGET, subject: "Their work" }];
    channel.last().resolve(pushPlan({ remoteAhead: 1, forceWithLeaseAvailable: true, remoteCommits: theirs }));
    await settle();
    const session = reviewStore.get().session;
    expect(session?.content?.commits).toEqual({ heading: "Commits a push with lease takes off origin/main (1)", commits: theirs });
    expect(values(session?.choices ?? [])).toEqual(["forceWithLease"]);
    expect(labels()).toEqual(["Merge origin/main into main…", "Rebase main onto origin/main…"]);

    void takeWay(1);
    await settle();
    expect(reviewStore.get().session?.title).toBe("Rebase main onto origin/main");
    expect(channel.sent().at(-1)).toBe('plan_rebase {"path":"/r","target":"origin/main"}');
  });

  it("says in words that a lease failed because the remote moved", async () => {
    await runPush(fetched, pushPlan({ remoteAhead: 1, forceWithLeaseAvailable: true }), 0, stale);
    expect(reviewStore.get().session?.error).toBe(
      `origin/main moved since the last fetch: someone pushed to it, so the lease refused to replace it. Fetch and review the push again.\n\n${stale}`,
    );
    expect(labels()).toEqual(["Fetch"]);
  });

  it("fetches before planning a pull and offers merge or rebase for diverged branches", async () => {
    let finishFetch = (_ok: boolean) => {};
    const fetch = () => new Promise<boolean>((resolve) => (finishFetch = resolve));
    void reviewPlanned(pullAction("/r", fetch), vi.fn());
    await settle();
    expect(channel.calls).toHaveLength(0);
    finishFetch(false);
    await settle();
    expect(channel.last().name).toBe("plan_pull");
    channel.last().resolve(pullPlan({ localAhead: 1, remoteAhead: 2 }));
    await settle();
    const session = reviewStore.get().session;
    expect(session?.content?.warnings).toContain("The fetch failed, so this is what origin/main had at the last fetch.");
    expect(session?.choices).toEqual([]);
    expect(session?.nothingToDo).toBe(
      "main and origin/main have diverged, and a pull only fast-forwards: merge origin/main into main, or rebase main onto it.",
    );
    expect(labels()).toEqual(["Merge origin/main into main…", "Rebase main onto origin/main…"]);
    void takeWay(0);
    await settle();
    expect(reviewStore.get().session?.title).toBe("Merge origin/main into main");
    expect(channel.sent().at(-1)).toBe('plan_merge {"path":"/r","target":"origin/main"}');
  });
});

describe("the review of a plan", () => {
  const action = () => pushAction("/r", fetched);

  it.each([
    ["HEAD changed; review the merge action again", true],
    ["branch, upstream, or checkout changed; review the reset again", true],
    ["repository history changed; review the interactive rebase plan again", true],
    ["merge requires a clean working tree", false],
    ["! [rejected] main -> main (fetch first)", false],
  ])("%s asks for a new review: %s", (failure, expected) => {
    expect(asksForReviewAgain(failure)).toBe(expected);
  });

  it("plans, runs the chosen option and hands the answer on", async () => {
    const finished = vi.fn();
    void reviewPlanned(action(), finished);
    expect(reviewStore.get().session?.status).toBe("planning");
    channel.last().resolve(pushPlan());
    await settle();
    expect(reviewStore.get().session).toMatchObject({ status: "ready", choice: 0, nothingToDo: null });
    void confirmReview();
    await settle();
    expect(channel.last().name).toBe("execute_push");
    const answer = { contractVersion: 1, repository: { path: "/r" }, output: "" };
    channel.last().resolve(answer);
    await settle();
    expect(finished).toHaveBeenCalledWith(answer, "remote", null);
    expect(reviewStore.get().session).toBeNull();
  });

  it("offers a reset's way back once it ran, since Undo does not take it back", async () => {
    const finished = vi.fn();
    void reviewPlanned(resetAction("/r", TARGET), finished);
    const plan = { target: TARGET, head: HEAD, subject: "s", targetReachableFromHead: true, commits: [], files: [], additions: 0, deletions: 0, keptUntrackedPaths: [] };
    channel.last().resolve({ ...plan, dirtyPaths: [], recoveryCommand: `git reset --hard ${HEAD}` });
    await settle();
    void confirmReview();
    await settle();
    const answer = { contractVersion: 1, repository: { path: "/r" } };
    channel.last().resolve(answer);
    await settle();
    expect(finished).toHaveBeenCalledWith(
      answer,
      "local",
      `Reset to ${TARGET.slice(0, 7)}; Undo does not take a reset back. To go back: git reset --hard ${HEAD}`,
    );
  });

  it("plans again and says why when the repository changed since", async () => {
    const finished = vi.fn();
    void reviewPlanned(action(), finished);
    channel.last().resolve(pushPlan());
    await settle();
    void confirmReview();
    await settle();
    const refusal = "branch changed; review the push action again";
    channel.last().reject(refusal);
    await settle();
    expect(channel.last().name).toBe("plan_push");
    expect(reviewStore.get().session).toMatchObject({ status: "planning", replanned: refusal });
    channel.last().resolve(pushPlan({ localAhead: 3 }));
    await settle();
    expect(reviewStore.get().session).toMatchObject({ status: "ready", replanned: refusal, error: null });
    expect(reviewStore.get().session?.content?.lines).toContain("3 commits to push.");
    expect(finished).not.toHaveBeenCalled();
  });

  it("keeps any other failure whole and the dialog open", async () => {
    void reviewPlanned(action(), vi.fn());
    channel.last().resolve(pushPlan());
    await settle();
    void confirmReview();
    await settle();
    const failure = "Git failed: fatal: Could not read from remote repository.";
    channel.last().reject(failure);
    await settle();
    expect(reviewStore.get().session).toMatchObject({ status: "ready", error: failure, ways: [] });
  });

  it("does not run while local changes block the action", async () => {
    void reviewPlanned(fastForwardAction("/r", "x"), vi.fn());
    channel.last().resolve({
      contractVersion: 1,
      target: TARGET,
      head: HEAD,
      branch: "main",
      subject: "s",
      commits: [],
      files: [],
      additions: 0,
      deletions: 0,
      dirtyPaths: ["a.txt"],
      fastForwardPossible: true,
    });
    await settle();
    const sent = channel.calls.length;
    await confirmReview();
    expect(channel.calls.length).toBe(sent);
  });

  it("lists the tags of the last hour before pushing them, and pushes only the reviewed ones", async () => {
    void reviewPlanned(recentTagPushAction("/r", "origin"), vi.fn());
    expect(channel.sent()).toEqual(['plan_scoped_tag_push {"path":"/r","mode":"recent","remote":"origin"}']);
    const plan = { contractVersion: 1, remote: "origin", tags: [{ name: "gitgui-0.10.0", object: TARGET }] };
    channel.last().resolve(plan);
    await settle();
    const session = reviewStore.get().session;
    expect(session?.content?.commits).toEqual({ heading: "Tags to push (1)", commits: [{ id: TARGET, subject: "gitgui-0.10.0" }] });
    expect(session?.choices.map((choice) => choice.label)).toEqual(["Push 1 tag"]);
    void confirmReview();
    await settle();
    expect(channel.last().name).toBe("push_scoped_tags");
    expect(channel.last().args).toEqual({ path: "/r", mode: "recent", remote: "origin", expected: plan });
    channel.last().resolve({ contractVersion: 1, repository: { path: "/r" }, output: "" });
    await settle();

    void reviewPlanned(recentTagPushAction("/r", "origin"), vi.fn());
    channel.last().resolve({ ...plan, tags: [] });
    await settle();
    expect(reviewStore.get().session).toMatchObject({
      choices: [],
      nothingToDo: "Every tag made in the last hour is on origin already.",
    });
  });

  it("drops the answer of a plan whose review was closed", async () => {
    void reviewPlanned(action(), vi.fn());
    const planning = channel.last();
    closeReview();
    planning.resolve(pushPlan());
    await settle();
    expect(reviewStore.get().session).toBeNull();
  });

  it("finds the repository in every kind of answer", () => {
    const summary = { path: "/r", head: { kind: "unborn", name: "main" }, repositoryState: "clean" };
    expect(repositoryOf({ contractVersion: 1, repository: summary, output: "" })).toBe(summary);
    expect(repositoryOf(summary)).toBe(summary);
    expect(repositoryOf([{ reference: "stash@{0}" }])).toBeNull();
  });
});
