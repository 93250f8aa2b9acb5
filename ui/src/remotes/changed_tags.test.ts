import { beforeEach, describe, expect, it } from "vitest";
import { answerInTurn, FakeChannel, useFakeChannel } from "../testing/fake_channel";
import { ChangedTagsStore, rejectedTagNames } from "./changed_tags";

const channelNow = useFakeChannel();
let channel: FakeChannel;

beforeEach(() => {
  channel = channelNow();
});

const FETCH = [
  "From ../remote",
  " ! [rejected]        v1.0       -> v1.0  (would clobber existing tag)",
  " ! [rejected]        main       -> origin/main  (non-fast-forward)",
  " ! [rejected]        refs/tags/rc -> refs/tags/rc  (would clobber existing tag)",
  " t [tag update]      v0.9       -> v0.9",
  "Git failed: error: some local refs could not be updated",
].join("\n");

const plan = (remote: string) => ({
  contractVersion: 1,
  remote,
  fetchUrl: `/srv/${remote}.git`,
  tags: [{ name: "v1.0", localTarget: "a".repeat(40), remoteTarget: "b".repeat(40) }],
});

describe("rejectedTagNames", () => {
  it("reads only the tags a fetch left alone because they changed", () => {
    expect(rejectedTagNames(FETCH)).toEqual(["v1.0", "rc"]);
    expect(rejectedTagNames("Fetching origin\n")).toEqual([]);
  });
});

describe("ChangedTagsStore", () => {
  it("looks the rejected tags up, replaces one remote's, and keeps the others on a refusal", async () => {
    const replaced: unknown[] = [];
    const store = new ChangedTagsStore("/r", (answer) => replaced.push(answer));
    await store.check("Already up to date.");
    expect(channel.calls).toHaveLength(0);

    const checking = store.check(FETCH);
    await answerInTurn(channel, [["query_changed_upstream_tags", { contractVersion: 1, plans: [plan("origin"), plan("fork")] }]]);
    await checking;
    expect(channel.calls[0].args).toEqual({ path: "/r", names: ["v1.0", "rc"] });

    const refused = store.reconcile(store.get().plans[1]);
    const stale = "The tags or remote changed. Fetch again and review the new targets before reconciling.";
    await answerInTurn(channel, [["reconcile_upstream_tags", stale, true]]);
    await refused;
    expect(store.get()).toMatchObject({ reconciling: null, error: stale });
    expect(store.get().plans).toHaveLength(2);

    const answer = { contractVersion: 1, repository: { path: "/r" }, output: "" };
    const replacing = store.reconcile(store.get().plans[0]);
    await answerInTurn(channel, [["reconcile_upstream_tags", answer]]);
    await replacing;
    expect(channel.last().args).toEqual({ path: "/r", plan: plan("origin") });
    expect(store.get().plans.map((left) => left.remote)).toEqual(["fork"]);
    expect(replaced).toEqual([answer]);
  });
});
