import { describe, expect, it } from "vitest";
import type { BranchDeletePlan, BranchUpstreamResetPlan } from "../action_records";
import { checkoutAction, deleteBranchAction, mergeAction, mergeIntoBranchAction, rebaseAction, rebaseBranchAction, upstreamResetAction } from "./branch_plans";
import { cherryPickAction, cherryPickSelectionAction, dropCommitAction, fastForwardAction, rebaseActionPlan, rebaseSelectionAction, reorderAction, resetAction, revertAction } from "./history_plans";
import { pullAction, pushAction, stackPushAction } from "./remote_plans";
import { HEAD, TARGET, BASE, mergePlan, pushPlan, pullPlan, checkoutPlan, fetched, executed, usePlanChannel } from "./plan_fixtures";

const channel = usePlanChannel();

describe("what an execute sends back of the plan", () => {
  const path = "/r";
  const rebasePlan = { ...mergePlan(), kind: "rebase" as const, targetName: "main" };

  it.each<[string, () => Promise<string>, string]>([
    [
      "merge",
      () => executed(channel(), mergeAction(path, " topic ", "topic", { headLabel: "main", headOnBranch: true, sourceIsLocalBranch: true }), mergePlan(), "noFastForward"),
      `execute_merge {"path":"/r","target":" topic ","sourceName":"topic","expectedHead":"${HEAD}","expectedTarget":"${TARGET}","mode":"noFastForward"}`,
    ],
    [
      "merge into a branch",
      () => executed(channel(), mergeIntoBranchAction(path, "release", "main"), mergePlan(), "squashMerge"),
      `execute_merge_into_branch {"path":"/r","destination":"release","source":"main","expectedHead":"${HEAD}","expectedTarget":"${TARGET}","mode":"squashMerge"}`,
    ],
    [
      "checkout against a remote",
      () => executed(channel(), checkoutAction(path, "topic", "origin"), checkoutPlan("diverged"), "resetToRemote"),
      `execute_branch_checkout {"path":"/r","branch":"topic","remote":"origin","mode":"resetToRemote"}`,
    ],
    [
      "checkout of the local branch as it is",
      () => executed(channel(), checkoutAction(path, "topic", "origin"), checkoutPlan("diverged"), "localAsItIs"),
      `execute_branch_checkout {"path":"/r","branch":"topic","remote":null,"mode":"checkout"}`,
    ],
    [
      "branch deletion with its worktree",
      () =>
        executed(
          channel(),
          deleteBranchAction(path, "topic"),
          { branch: "topic", target: TARGET, worktree: { path: "/w" } } as BranchDeletePlan,
          true,
        ),
      `delete_branch_and_worktree {"path":"/r","branch":"topic","expectedTarget":"${TARGET}","expectedWorktree":"/w","force":true}`,
    ],
    [
      "branch deletion",
      () => executed(channel(), deleteBranchAction(path, "topic"), { branch: "topic", target: TARGET, worktree: null } as BranchDeletePlan, false),
      `delete_branch {"path":"/r","branch":"topic","expectedTarget":"${TARGET}","force":false}`,
    ],
    [
      "pull",
      () => executed(channel(), pullAction(path, fetched), { ...pullPlan(), fetched: true }, "pull"),
      `execute_pull {"path":"/r","expectedHead":"${HEAD}","expectedUpstream":"origin/main","expectedUpstreamTarget":"${TARGET}"}`,
    ],
    [
      "push setting the upstream",
      () => executed(channel(), pushAction(path, fetched), pushPlan({ upstream: null, upstreamTarget: null }), "normal"),
      `execute_push {"path":"/r","expectedHead":"${HEAD}","expectedUpstream":null,"expectedUpstreamTarget":null,"mode":"normal"}`,
    ],
    [
      "reset",
      () => executed(channel(), resetAction(path, "HEAD~1"), { target: TARGET, head: HEAD } as never, "hard"),
      `execute_reset {"path":"/r","target":"${TARGET}","expectedHead":"${HEAD}","mode":"hard"}`,
    ],
    [
      "fast-forward",
      () => executed(channel(), fastForwardAction(path, "origin/main"), { target: TARGET, head: HEAD } as never, "fastForward"),
      `execute_fast_forward {"path":"/r","target":"${TARGET}","expectedHead":"${HEAD}","expectedTarget":"${TARGET}"}`,
    ],
    [
      "cherry-pick of a merge",
      () => executed(channel(), cherryPickAction(path, "x"), { commit: TARGET, head: HEAD } as never, 2),
      `execute_cherry_pick {"path":"/r","commit":"${TARGET}","expectedHead":"${HEAD}","mainline":2}`,
    ],
    [
      "revert",
      () => executed(channel(), revertAction(path, "x"), { commit: TARGET, head: HEAD } as never, null),
      `execute_revert {"path":"/r","commit":"${TARGET}","expectedHead":"${HEAD}","mainline":null}`,
    ],
    [
      "cherry-pick of a selection, in the plan's order",
      () =>
        executed(
          channel(),
          cherryPickSelectionAction(path, [TARGET, BASE]),
          { head: HEAD, commits: [{ commit: BASE }, { commit: TARGET }] } as never,
          "pick",
        ),
      `execute_cherry_pick_selection {"path":"/r","commits":["${BASE}","${TARGET}"],"expectedHead":"${HEAD}"}`,
    ],
    [
      "rebase",
      () => executed(channel(), rebaseAction(path, "main", "topic"), rebasePlan, "rebase"),
      `execute_rebase {"path":"/r","target":"main","expectedHead":"${HEAD}","expectedTarget":"${TARGET}"}`,
    ],
    [
      "rebase of another branch",
      () => executed(channel(), rebaseBranchAction(path, "topic", "main", false), rebasePlan, "rebase"),
      `execute_rebase_branch {"path":"/r","branch":"topic","target":"main","expectedHead":"${HEAD}","expectedTarget":"${TARGET}"}`,
    ],
    [
      "rebase of a selection",
      () => executed(channel(), rebaseSelectionAction(path, [TARGET], "main", "topic"), rebasePlan, "rebase"),
      `execute_rebase_selection {"path":"/r","commits":["${TARGET}"],"target":"main","expectedHead":"${HEAD}","expectedTarget":"${TARGET}","expectedBranch":"topic"}`,
    ],
    [
      "drop",
      () => executed(channel(), dropCommitAction(path, "x"), { commit: TARGET, head: HEAD, base: BASE } as never, "drop"),
      `execute_drop_commit {"path":"/r","commit":"${TARGET}","expectedHead":"${HEAD}","expectedBase":"${BASE}"}`,
    ],
    [
      "reorder",
      () => executed(channel(), reorderAction(path, "s", "t", "after"), { source: TARGET, target: BASE, head: HEAD, base: BASE } as never, "reorder"),
      `execute_commit_reorder {"path":"/r","source":"${TARGET}","target":"${BASE}","placement":"after","expectedHead":"${HEAD}","expectedBase":"${BASE}"}`,
    ],
    [
      "fixup",
      () => executed(channel(), rebaseActionPlan(path, [TARGET], "fixup"), { head: HEAD, base: BASE } as never, "fixup"),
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
    expect(await executed(channel(), upstreamResetAction("/r", "main", "origin/main"), reset, "reset")).toBe(
      `execute_branch_upstream_reset {"path":"/r","plan":${JSON.stringify(reset)}}`,
    );
    const stack = { contractVersion: 1, branch: "b", remote: "origin", pushUrl: "u", rootBranch: "main", rootTarget: BASE, branches: [] };
    expect(await executed(channel(), stackPushAction("/r", "b", "origin"), stack, "push")).toBe(
      `execute_stack_push {"path":"/r","expected":${JSON.stringify(stack)}}`,
    );
  });
});
