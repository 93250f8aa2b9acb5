import { beforeEach, describe, expect, it } from "vitest";
import { reorderAction } from "../plans/history_plans";
import { answerInTurn, FakeChannel, useFakeChannel } from "../testing/fake_channel";
import { ReorderSessionStore } from "./reorder_session";

const channelNow = useFakeChannel();
let channel: FakeChannel;

beforeEach(() => {
  channel = channelNow();
});

const HEAD = "a".repeat(40);
const BASE = "b".repeat(40);
const session = { contractVersion: 1, branch: "main", startTip: HEAD, safetyRef: "refs/quorvanta/rebase-backups/main" };
const plan = (head: string) => ({ source: "s", target: "t", head, base: BASE }) as never;

describe("a reorder session", () => {
  it("opens before the first drag's rewrite, holds every later one, and ends when finished", async () => {
    const store = new ReorderSessionStore("/r");
    const action = reorderAction("/r", "s", "t", "before", (planned) => store.ensure("main", (planned as { head: string }).head));

    const first = action.execute(plan(HEAD), "reorder");
    await answerInTurn(channel, [["begin_commit_reorder_session", session], ["execute_commit_reorder", { contractVersion: 1 }]]);
    await first;
    expect(channel.sent()[0]).toBe(`begin_commit_reorder_session {"path":"/r","branch":"main","expectedTip":"${HEAD}"}`);

    const second = action.execute(plan("c".repeat(40)), "reorder");
    await answerInTurn(channel, [["execute_commit_reorder", { contractVersion: 1 }]]);
    await second;
    expect(channel.calls.map((call) => call.name)).toEqual([
      "begin_commit_reorder_session",
      "execute_commit_reorder",
      "execute_commit_reorder",
    ]);

    const finishing = store.finish();
    await answerInTurn(channel, [["finish_commit_reorder_session", null]]);
    await finishing;
    expect(channel.last().args).toEqual({ path: "/r", safetyRef: session.safetyRef, expectedStartTip: HEAD });
    expect(store.get()).toEqual({ session: null, finishing: false, error: null });
  });

  it("does not rewrite when the session is refused, and shows a refused finish", async () => {
    const store = new ReorderSessionStore("/r");
    const action = reorderAction("/r", "s", "t", "before", () => store.ensure("main", HEAD));
    const refused = "branch history changed; open commit reordering again";
    const run = action.execute(plan(HEAD), "reorder");
    await answerInTurn(channel, [["begin_commit_reorder_session", refused, true]]);
    await expect(run).rejects.toBe(refused);
    expect(channel.calls.map((call) => call.name)).toEqual(["begin_commit_reorder_session"]);

    store.set({ session });
    const finishing = store.finish();
    await answerInTurn(channel, [["finish_commit_reorder_session", "Git failed: fatal: update_ref failed", true]]);
    await finishing;
    expect(store.get()).toEqual({ session: null, finishing: false, error: "Git failed: fatal: update_ref failed" });
  });
});
