// The plans, the channel and the execute helper the plan tests share.

import { afterEach } from "vitest";
import type { BranchCheckoutPlan, MergePlan, PullPlan, PushPlan } from "../action_records";
import { settle, useFakeChannel, type FakeChannel } from "../testing/fake_channel";
import { closeReview } from "./plan_review_store";
import type { PlannedAction } from "./review_model";

// A fresh channel around each test of the file, and no review left open after it.
export function usePlanChannel(): () => FakeChannel {
  const channel = useFakeChannel();
  afterEach(() => closeReview());
  return channel;
}

export const HEAD = "a".repeat(40);
export const TARGET = "b".repeat(40);
export const BASE = "c".repeat(40);

export const mergePlan = (change: Partial<MergePlan> = {}): MergePlan => ({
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

export const pushPlan = (change: Partial<PushPlan> = {}): PushPlan => ({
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

export const pullPlan = (change: Partial<PullPlan> = {}): PullPlan => ({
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

export const checkoutPlan = (relationship: BranchCheckoutPlan["relationship"]): BranchCheckoutPlan => ({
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

export const values = <C>(choices: { value: C }[]) => choices.map((choice) => choice.value);

// A fetch that succeeded at once.
export const fetched = async () => true;

// What the execute of `action` sends for `plan` and `choice`.
export async function executed<P, C>(channel: FakeChannel, action: PlannedAction<P, C>, plan: P, choice: C): Promise<string> {
  const running = action.execute(plan, choice);
  await settle();
  const call = channel.last();
  // Answered, so the repository's queue is free for the next case.
  call.resolve(null);
  await running;
  return `${call.name} ${JSON.stringify(call.args)}`;
}
