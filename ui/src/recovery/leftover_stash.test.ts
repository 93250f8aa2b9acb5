import { beforeEach, describe, expect, it } from "vitest";
import type { StashEntry } from "../action_records";
import { answerInTurn, FakeChannel, useFakeChannel } from "../testing/fake_channel";
import { LeftoverStashStore, restoredSentence } from "./leftover_stash";

const channelNow = useFakeChannel();
let channel: FakeChannel;

beforeEach(() => {
  channel = channelNow();
});

const stash = (commit: string, message: string): StashEntry => ({
  reference: "stash@{0}",
  commit,
  baseCommit: null,
  graphBaseCommit: null,
  message,
  createdAt: 0,
});

const auto = stash("abcdef0123456789", "On main: Quorvanta auto-stash before rebase");
const own = stash("1234567890abcdef", "On main: my work");

describe("restoredSentence", () => {
  it.each([
    ["the auto-stash went", [own, auto], [own], "Restored the local changes set aside before the rebase (auto-stash abcdef01)."],
    ["the auto-stash stayed", [auto], [auto], null],
    ["only the user's own stash went", [own], [], null],
  ])("%s", (_what, before, after, expected) => {
    expect(restoredSentence(before, after)).toBe(expected);
  });
});

describe("LeftoverStashStore", () => {
  it("restores when the repository is first seen clean and on each return to clean, and says what came back", async () => {
    let refreshed = 0;
    const store = new LeftoverStashStore("/r", () => (refreshed += 1));
    const first = store.watch("clean");
    await answerInTurn(channel, [
      ["list_stashes", [own]],
      ["cleanup_stale_interactive_rebase_plan_state", null],
    ]);
    await first;
    expect(store.get().restored).toBeNull();

    await store.watch("clean");
    await store.watch("rebase");
    expect(channel.calls).toHaveLength(2);

    const back = store.watch("clean");
    await answerInTurn(channel, [
      ["list_stashes", [auto, own]],
      ["cleanup_stale_interactive_rebase_plan_state", null],
      ["list_stashes", [own]],
    ]);
    await back;
    expect(channel.sent()[3]).toBe('cleanup_stale_interactive_rebase_plan_state {"path":"/r"}');
    expect(store.get()).toEqual({
      restored: "Restored the local changes set aside before the rebase (auto-stash abcdef01).",
      error: null,
    });
    expect(refreshed).toBe(1);
  });

  it("does nothing while an operation is in progress and shows a failed restore in Git's words", async () => {
    const store = new LeftoverStashStore("/r", () => {});
    await store.watch("rebase");
    expect(channel.calls).toHaveLength(0);
    const failure = "local changes remain in auto-stash abcdef0123456789; restore it on the original checkout after finishing the current changes";
    const back = store.watch("clean");
    await answerInTurn(channel, [
      ["list_stashes", [auto]],
      ["cleanup_stale_interactive_rebase_plan_state", failure, true],
    ]);
    await back;
    expect(store.get()).toEqual({ restored: null, error: failure });
    store.dismiss();
    expect(store.get().error).toBeNull();
  });
});
