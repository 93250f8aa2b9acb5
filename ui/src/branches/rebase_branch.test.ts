import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { closeReview } from "../plans/plan_review_store";
import type { RepositorySummary } from "../records";
import { dialogStore, settleQuestion } from "../state/dialog_store";
import type { RepositoryView } from "../state/repository_view";
import { FakeChannel, useFakeChannel, settle } from "../testing/fake_channel";
import { testReference } from "../testing/references";
import { rebaseBranchOnto, rebaseTargets } from "./branch_flows";
import { referenceMenu } from "./reference_menu";

const channelNow = useFakeChannel();
let channel: FakeChannel;

beforeEach(() => {
  channel = channelNow();
});

afterEach(() => {
  closeReview();
  settleQuestion(null);
});

const onMain = { head: { kind: "branch", name: "main" } } as RepositorySummary;
const detached = { head: { kind: "detached", commit: "c1" } } as unknown as RepositorySummary;
const view = { path: "/r" } as RepositoryView;
const topic = testReference({ fullName: "refs/heads/topic", displayName: "topic", upstream: "origin/topic" });

const labels = (reference = topic, summary = onMain) =>
  referenceMenu(view, reference, summary, ["main", "topic"]).flat().map((item) => item.label);

describe("rebasing a branch that is not checked out", () => {
  it("is offered in the menu of every branch but the checked-out one", () => {
    expect(labels()).toContain("Rebase topic onto…");
    expect(labels(testReference({ fullName: "refs/heads/main", displayName: "main" }))).not.toContain("Rebase main onto…");
  });

  it.each([
    ["on a branch: the checked-out branch first, then the upstream and the others", onMain, ["main", "origin/topic", "feature"]],
    ["detached: the upstream and the others", detached, ["origin/topic", "main", "feature"]],
  ])("offers targets %s", (_what, summary, expected) => {
    expect(rebaseTargets(topic, summary, ["main", "topic", "feature"])).toEqual(expected);
  });

  it("plans the rebase of the branch itself onto the chosen target", async () => {
    void rebaseBranchOnto(view, topic, onMain, ["main", "topic"]);
    await settle();
    expect(dialogStore.get().question).toMatchObject({ kind: "choose", label: "Rebase topic onto", options: ["main", "origin/topic"] });
    settleQuestion("origin/topic");
    await settle();
    expect(channel.sent()).toEqual(['plan_rebase_branch {"path":"/r","branch":"topic","target":"origin/topic"}']);
  });
});
