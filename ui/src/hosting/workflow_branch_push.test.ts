import { beforeEach, describe, expect, it } from "vitest";
import { answerInTurn, FakeChannel, useFakeChannel } from "../testing/fake_channel";
import { pushSentence, WorkflowBranchPush } from "./workflow_branch_push";

const channelNow = useFakeChannel();
let channel: FakeChannel;

beforeEach(() => {
  channel = channelNow();
});

const HEAD = "e".repeat(40);
const plan = (needsPush: boolean, unpushedCommits: number | null = 2) => ({
  contractVersion: 1,
  branch: "topic",
  remote: "origin",
  head: HEAD,
  needsPush,
  unpushedCommits,
});

describe("the push before a workflow run", () => {
  it.each([
    ["a tag", "refs/tags/v1", [], true],
    ["a branch the remote has at its commit", "refs/heads/topic", [["plan_workflow_branch_push", plan(false)]], true],
    ["a branch with no local copy", "refs/heads/topic", [["plan_workflow_branch_push", null]], true],
    ["a branch the remote lacks", "refs/heads/topic", [["plan_workflow_branch_push", plan(true)]], false],
  ] as [string, string, [string, unknown][], boolean][])("lets %s run at once: %s", async (_what, reference, answers, ready) => {
    const push = new WorkflowBranchPush("/r", "origin");
    const asking = push.ready(reference);
    await answerInTurn(channel, answers);
    expect(await asking).toBe(ready);
    expect(push.get().plan !== null).toBe(!ready);
  });

  it("pushes exactly the reviewed commit, and keeps the plan with Git's refusal", async () => {
    const push = new WorkflowBranchPush("/r", "origin");
    const asking = push.ready("refs/heads/topic");
    await answerInTurn(channel, [["plan_workflow_branch_push", plan(true)]]);
    await asking;
    expect(channel.last().args).toEqual({ path: "/r", branch: "topic", remote: "origin" });

    const refused = push.push();
    await answerInTurn(channel, [["push_workflow_branch", "Git failed: ! [rejected] topic -> topic (non-fast-forward)", true]]);
    expect(await refused).toBe(false);
    expect(channel.last().args).toEqual({ path: "/r", branch: "topic", remote: "origin", expectedHead: HEAD });
    expect(push.get()).toMatchObject({ plan: { head: HEAD }, error: "Git failed: ! [rejected] topic -> topic (non-fast-forward)" });

    const pushed = push.push();
    await answerInTurn(channel, [["push_workflow_branch", { contractVersion: 1, repository: { path: "/r" }, output: "" }]]);
    expect(await pushed).toBe(true);
    expect(push.get()).toEqual({ plan: null, busy: false, error: null, unchecked: false });
  });

  it("lets the user run knowingly when the remote cannot be asked", async () => {
    const push = new WorkflowBranchPush("/r", "origin");
    const asking = push.ready("refs/heads/topic");
    await answerInTurn(channel, [["plan_workflow_branch_push", "Git failed: fatal: Could not resolve host: github.com", true]]);
    expect(await asking).toBe(false);
    expect(push.get()).toMatchObject({
      unchecked: true,
      error: "Could not check whether origin has topic at its current commit: Git failed: fatal: Could not resolve host: github.com",
    });
    expect(await push.ready("refs/heads/topic")).toBe(true);
    expect(channel.calls).toHaveLength(1);
    push.reset();
    expect(push.get().unchecked).toBe(false);
  });

  it.each([
    [2, "without 2 commits of yours"],
    [1, "without 1 commit of yours"],
    [null, "without your latest commits"],
  ])("says what the remote lacks (%s)", (count, words) => {
    expect(pushSentence(plan(true, count))).toContain(words);
  });
});
