import { describe, expect, it } from "vitest";
import { Bridge } from "../bridge";
import { FakeChannel, settle } from "../testing/fake_channel";
import { HistoryFeed } from "./history_feed";

function setUp() {
  const channel = new FakeChannel();
  const bridge = new Bridge(() => channel);
  const feed = new HistoryFeed((cursor) =>
    bridge.invokeGeneration("history:/r", "query_commit_history", {
      path: "/r",
      query: "",
      cursor,
      limit: 2,
      pinnedBranches: [],
    }),
  );
  return { channel, feed };
}

const commits = (...ids: string[]) => ids.map((id) => ({ id, subject: `subject ${id}` }));
const page = (ids: string[], nextCursor: string | null) => ({
  commits: commits(...ids),
  nextCursor,
  repository: { path: "/r" },
});
const ids = (feed: HistoryFeed) => feed.get().rows.map((row) => row.id);
const cursorSent = (channel: FakeChannel) => channel.last().args.cursor;

describe("HistoryFeed", () => {
  it("pages through the cursor each page hands on until a page has none", async () => {
    const { channel, feed } = setUp();
    const first = feed.reload();
    expect(cursorSent(channel)).toBeNull();
    channel.answerLast(page(["a", "b"], "c1"));
    await first;

    const second = feed.loadMore();
    void feed.loadMore(); // already on its way: sends nothing more
    expect(channel.calls).toHaveLength(2);
    expect(cursorSent(channel)).toBe("c1");
    channel.answerLast(page(["c", "d"], "c2"));
    await second;

    const third = feed.loadMore();
    channel.answerLast(page(["e"], null));
    await third;
    expect(ids(feed)).toEqual(["a", "b", "c", "d", "e"]);
    expect(feed.get().index.get("d")).toBe(3);
    expect(feed.get().complete).toBe(true);

    await feed.loadMore();
    expect(channel.calls).toHaveLength(3);
  });

  it("drops a page of the old listing once a reload has started", async () => {
    const { channel, feed } = setUp();
    const first = feed.reload();
    channel.answerLast(page(["a", "b"], "c1"));
    await first;

    const late = feed.loadMore();
    const lateCall = channel.last();
    const reloaded = feed.reload();
    channel.answerLast(page(["x", "y"], "n1"));
    lateCall.resolve({ ...page(["c", "d"], "c2"), generation: lateCall.args.generation });
    await Promise.all([late, reloaded]);
    expect(ids(feed)).toEqual(["x", "y"]);
    expect(feed.get().nextCursor).toBe("n1");
  });

  it("starts again from the first page when the history changed under the cursor", async () => {
    const { channel, feed } = setUp();
    const first = feed.reload();
    channel.answerLast(page(["a", "b"], "c1"));
    await first;

    const more = feed.loadMore();
    channel.last().reject("Git failed: commit history changed; reload from the first page");
    await settle();
    expect(cursorSent(channel)).toBeNull();
    channel.answerLast(page(["n", "a"], "c9"));
    await more;
    expect(ids(feed)).toEqual(["n", "a"]);
    expect(feed.get().error).toBeNull();

    // Any other failure is shown as it is and does not restart.
    const failing = feed.loadMore();
    channel.last().reject("Git failed: commit history cursor is invalid");
    await failing;
    expect(feed.get().error).toBe("Git failed: commit history cursor is invalid");
    expect(channel.calls).toHaveLength(4);
  });

  it("loads pages until a searched commit is among the rows", async () => {
    const { channel, feed } = setUp();
    const first = feed.reload();
    channel.answerLast(page(["a", "b"], "c1"));
    await first;

    const found = feed.loadUntilFound("e");
    await settle();
    channel.answerLast(page(["c", "d"], "c2"));
    await settle();
    channel.answerLast(page(["e", "f"], "c3"));
    await expect(found).resolves.toBe(4);

    // A page already on its way is waited for, not asked for twice.
    const scrolling = feed.loadMore();
    const missing = feed.loadUntilFound("zz");
    await settle();
    expect(channel.calls).toHaveLength(4);
    channel.answerLast(page(["g"], null));
    await scrolling;
    await expect(missing).resolves.toBeNull();
    expect(channel.calls).toHaveLength(4);
  });
});
