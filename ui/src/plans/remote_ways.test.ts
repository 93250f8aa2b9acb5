import { describe, expect, it, vi } from "vitest";
import type { PushPlan } from "../action_records";
import { settle } from "../testing/fake_channel";
import { chooseOption, closeReview, confirmReview, reviewPlanned, reviewStore, takeWay } from "./plan_review_store";
import { pullAction, pushAction } from "./remote_plans";
import { TARGET, pushPlan, pullPlan, values, fetched, usePlanChannel } from "./plan_fixtures";

const channel = usePlanChannel();

describe("the ways on from a push or a pull", () => {
  const rejected = "Git failed: To /remote.git\n ! [rejected]        main -> main (fetch first)\nerror: failed to push";
  const stale = "Git failed: To /remote.git\n ! [rejected]        main -> main (stale info)\nerror: failed to push";
  const labels = () => reviewStore.get().session?.ways.map((way) => way.label);

  async function runPush(fetch: () => Promise<boolean>, plan: PushPlan, mode: number, failure: string) {
    void reviewPlanned(pushAction("/r", fetch), vi.fn());
    channel().last().resolve(plan);
    await settle();
    chooseOption(mode);
    void confirmReview();
    await settle();
    channel().last().reject(failure);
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
    expect(channel().last().name).toBe("plan_push");
    const theirs = [{ id: TARGET, subject: "Their work" }];
    channel().last().resolve(pushPlan({ remoteAhead: 1, forceWithLeaseAvailable: true, remoteCommits: theirs }));
    await settle();
    const session = reviewStore.get().session;
    expect(session?.content?.commits).toEqual({ heading: "Commits a push with lease takes off origin/main (1)", commits: theirs });
    expect(values(session?.choices ?? [])).toEqual(["forceWithLease"]);
    expect(labels()).toEqual(["Merge origin/main into main…", "Rebase main onto origin/main…"]);

    void takeWay(1);
    await settle();
    expect(reviewStore.get().session?.title).toBe("Rebase main onto origin/main");
    expect(channel().sent().at(-1)).toBe('plan_rebase {"path":"/r","target":"origin/main"}');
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
    expect(channel().calls).toHaveLength(0);
    finishFetch(false);
    await settle();
    expect(channel().last().name).toBe("plan_pull");
    channel().last().resolve(pullPlan({ localAhead: 1, remoteAhead: 2 }));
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
    expect(channel().sent().at(-1)).toBe('plan_merge {"path":"/r","target":"origin/main"}');
  });

  it("says so when the fetch before a pull already fast-forwarded the branch", async () => {
    for (const [moved, said] of [
      [["main"], "The fetch already fast-forwarded main to origin/main, and its working tree with it: nothing is left to pull."],
      [["topic"], "main is up to date with origin/main."],
    ] as const) {
      void reviewPlanned(pullAction("/r", fetched, () => moved), vi.fn());
      await settle();
      channel().last().resolve(pullPlan({ localAhead: 0, remoteAhead: 0 }));
      await settle();
      expect(reviewStore.get().session?.nothingToDo).toBe(said);
      closeReview();
    }
  });
});
