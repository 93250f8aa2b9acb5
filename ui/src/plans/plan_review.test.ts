import { describe, expect, it, vi } from "vitest";
import { settle } from "../testing/fake_channel";
import { fastForwardAction, resetAction } from "./history_plans";
import { closeReview, confirmReview, reviewPlanned, reviewStore } from "./plan_review_store";
import { pushAction, recentTagPushAction } from "./remote_plans";
import { asksForReviewAgain, repositoryOf } from "./review_model";
import { HEAD, TARGET, pushPlan, fetched, usePlanChannel } from "./plan_fixtures";

const channel = usePlanChannel();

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
    channel().last().resolve(pushPlan());
    await settle();
    expect(reviewStore.get().session).toMatchObject({ status: "ready", choice: 0, nothingToDo: null });
    void confirmReview();
    await settle();
    expect(channel().last().name).toBe("execute_push");
    const answer = { contractVersion: 1, repository: { path: "/r" }, output: "" };
    channel().last().resolve(answer);
    await settle();
    expect(finished).toHaveBeenCalledWith(answer, "remote", "Pushed main to origin");
    expect(reviewStore.get().session).toBeNull();
  });

  it("offers a reset's way back once it ran, since Undo does not take it back", async () => {
    const finished = vi.fn();
    void reviewPlanned(resetAction("/r", TARGET), finished);
    const plan = { target: TARGET, head: HEAD, subject: "s", targetReachableFromHead: true, commits: [], files: [], additions: 0, deletions: 0, keptUntrackedPaths: [] };
    channel().last().resolve({ ...plan, dirtyPaths: [], recoveryCommand: `git reset --hard ${HEAD}` });
    await settle();
    void confirmReview();
    await settle();
    const answer = { contractVersion: 1, repository: { path: "/r" } };
    channel().last().resolve(answer);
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
    channel().last().resolve(pushPlan());
    await settle();
    void confirmReview();
    await settle();
    const refusal = "branch changed; review the push action again";
    channel().last().reject(refusal);
    await settle();
    expect(channel().last().name).toBe("plan_push");
    expect(reviewStore.get().session).toMatchObject({ status: "planning", replanned: refusal });
    channel().last().resolve(pushPlan({ localAhead: 3 }));
    await settle();
    expect(reviewStore.get().session).toMatchObject({ status: "ready", replanned: refusal, error: null });
    expect(reviewStore.get().session?.content?.lines).toContain("3 commits to push.");
    expect(finished).not.toHaveBeenCalled();
  });

  it("keeps any other failure whole and the dialog open", async () => {
    void reviewPlanned(action(), vi.fn());
    channel().last().resolve(pushPlan());
    await settle();
    void confirmReview();
    await settle();
    const failure = "Git failed: fatal: Could not read from remote repository.";
    channel().last().reject(failure);
    await settle();
    expect(reviewStore.get().session).toMatchObject({ status: "ready", error: failure, ways: [] });
  });

  it("does not run while local changes block the action", async () => {
    void reviewPlanned(fastForwardAction("/r", "x"), vi.fn());
    channel().last().resolve({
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
    const sent = channel().calls.length;
    await confirmReview();
    expect(channel().calls.length).toBe(sent);
  });

  it("lists the tags of the last hour before pushing them, and pushes only the reviewed ones", async () => {
    void reviewPlanned(recentTagPushAction("/r", "origin"), vi.fn());
    expect(channel().sent()).toEqual(['plan_scoped_tag_push {"path":"/r","mode":"recent","remote":"origin"}']);
    const plan = { contractVersion: 1, remote: "origin", tags: [{ name: "gitgui-0.10.0", object: TARGET }] };
    channel().last().resolve(plan);
    await settle();
    const session = reviewStore.get().session;
    expect(session?.content?.commits).toEqual({ heading: "Tags to push (1)", commits: [{ id: TARGET, subject: "gitgui-0.10.0" }] });
    expect(session?.choices.map((choice) => choice.label)).toEqual(["Push 1 tag"]);
    void confirmReview();
    await settle();
    expect(channel().last().name).toBe("push_scoped_tags");
    expect(channel().last().args).toEqual({ path: "/r", mode: "recent", remote: "origin", expected: plan });
    channel().last().resolve({ contractVersion: 1, repository: { path: "/r" }, output: "" });
    await settle();

    void reviewPlanned(recentTagPushAction("/r", "origin"), vi.fn());
    channel().last().resolve({ ...plan, tags: [] });
    await settle();
    expect(reviewStore.get().session).toMatchObject({
      choices: [],
      nothingToDo: "Every tag made in the last hour is on origin already.",
    });
  });

  it("drops the answer of a plan whose review was closed", async () => {
    void reviewPlanned(action(), vi.fn());
    const planning = channel().last();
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
