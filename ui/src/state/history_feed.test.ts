import { describe, expect, it } from "vitest";
import { Bridge } from "../bridge/invoke";
import { FakeChannel, settle, type PendingCall } from "../testing/fake_channel";
import { ABOVE_PAGE_SIZE, HELD_ROW_BYTES, HistoryFeed, KEEP_ROWS, PAGE_SIZE } from "./history_feed";

function setUp(narrowed = false) {
  const channel = new FakeChannel();
  const bridge = new Bridge(() => channel);
  const feed = new HistoryFeed({
    page: (cursor, slot, tagRoots) =>
      bridge.invokeGeneration(`history:${slot}`, "query_commit_history", { path: "/r", cursor, tagRoots }),
    anchored: (target, limit, slot, tagRoots) =>
      bridge.invokeGeneration(`history:${slot}`, "query_anchored_commit_history", { path: "/r", target, limit, tagRoots }),
    narrowed: () => narrowed,
  });
  return { channel, feed };
}

const commits = (...ids: string[]) =>
  ids.map((id) => ({ id, subject: `subject ${id}`, parents: [], parentLanes: [], passingLanes: [1, 2] }));
const page = (ids: string[], nextCursor: string | null) => ({
  commits: commits(...ids),
  nextCursor,
  repository: { path: "/r" },
});
const range = (prefix: string, count: number) => Array.from({ length: count }, (_, at) => `${prefix}${at}`);
const ids = (feed: HistoryFeed) => [...feed.get().ids];
const held = (feed: HistoryFeed) => feed.get().rows.map((row) => row?.id ?? null);
const answer = (call: PendingCall, value: ReturnType<typeof page>) =>
  call.resolve({ ...value, generation: call.args.generation });
const named = (channel: FakeChannel, name: string) => channel.calls.filter((call) => call.name === name);

describe("HistoryFeed", () => {
  it("pages through the cursor each page hands on until a page has none", async () => {
    const { channel, feed } = setUp();
    const first = feed.reload();
    expect(channel.last().args.cursor).toBeNull();
    channel.answerLast(page(["a", "b"], "c1"));
    await first;

    const second = feed.loadMore();
    void feed.loadMore(); // already on its way: sends nothing more
    expect(channel.calls).toHaveLength(2);
    expect(channel.last().args.cursor).toBe("c1");
    channel.answerLast(page(["c", "d"], "c2"));
    await second;

    const third = feed.loadMore();
    channel.answerLast(page(["e"], null));
    await third;
    expect(ids(feed)).toEqual(["a", "b", "c", "d", "e"]);
    expect(feed.get().index.get("d")).toBe(3);
    expect(feed.get().complete).toBe(true);
    // Rows keep what the list draws, lanes packed, no body.
    expect(feed.get().rows[0]?.passingLanes).toEqual(Uint16Array.from([1, 2]));
    expect(feed.get().rows[0]).not.toHaveProperty("body");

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
    answer(lateCall, page(["c", "d"], "c2"));
    await Promise.all([late, reloaded]);
    expect(ids(feed)).toEqual(["x", "y"]);
  });

  it("jumps to a far commit through the page around it, then grows up and down from there", async () => {
    const { channel, feed } = setUp();
    const first = feed.reload();
    channel.answerLast(page(["a", "b"], "c1"));
    await first;

    const jump = feed.jumpTo("t");
    expect(channel.last()).toMatchObject({
      name: "query_anchored_commit_history",
      args: { target: "t", limit: PAGE_SIZE },
    });
    channel.answerLast(page([...range("m", 66), "t", "u"], "c-after"));
    await expect(jump).resolves.toBe(66);
    expect(feed.get().startsAtTop).toBe(false);
    expect(named(channel, "query_commit_history")).toHaveLength(1);

    // The list shows "m0" at 10 px: rows added above keep it there.
    feed.showing(0, 20, { id: "m0", offset: 10 });
    const above = feed.loadAbove();
    expect(channel.last().args).toMatchObject({ target: "m0", limit: ABOVE_PAGE_SIZE });
    channel.answerLast(page(["k0", "k1", "k2", "m0", "m1"], "ignored"));
    await above;
    expect(ids(feed).slice(0, 5)).toEqual(["k0", "k1", "k2", "m0", "m1"]);
    expect(feed.get().index.get("t")).toBe(69);
    expect(feed.get().restore?.place).toEqual({ id: "m0", offset: 10 });
    // Fewer rows than the anchored page keeps above its target: the top.
    expect(feed.get().startsAtTop).toBe(true);

    const more = feed.loadMore();
    expect(channel.last().args.cursor).toBe("c-after");
    channel.answerLast(page(["v"], null));
    await more;
    expect(ids(feed).at(-1)).toBe("v");
  });

  it("keeps asking for rows above while a filter may have skipped some", async () => {
    const { channel, feed } = setUp(true);
    const jump = feed.jumpTo("t");
    channel.answerLast(page(["s", "t"], null));
    await jump;
    expect(feed.get().startsAtTop).toBe(false);
    const above = feed.loadAbove();
    channel.answerLast(page(["r", "s"], null));
    await above;
    expect(feed.get().startsAtTop).toBe(false);
    const top = feed.loadAbove();
    channel.answerLast(page(["r", "s"], null));
    await top;
    expect(ids(feed)).toEqual(["r", "s", "t"]);
    expect(feed.get().startsAtTop).toBe(true);
  });

  it("a failed jump keeps the rows shown and says why", async () => {
    const { channel, feed } = setUp();
    const first = feed.reload();
    channel.answerLast(page(["a", "b"], "c1"));
    await first;
    const jump = feed.jumpTo("gone");
    channel.last().reject("target commit is not reachable from the current history filter");
    await expect(jump).rejects.toContain("not reachable");
    expect(ids(feed)).toEqual(["a", "b"]);
    expect(feed.get().error).toBeNull();
    await expect(feed.jumpTo("b")).resolves.toBe(1);
    expect(channel.calls).toHaveLength(2);
  });

  it("refreshes at the place shown: the page around it, or the first page at the top or when it is gone", async () => {
    const { channel, feed } = setUp();
    const first = feed.reload();
    channel.answerLast(page(["a", "b", "c"], "c1"));
    await first;

    feed.showing(1, 2, { id: "b", offset: -4 });
    const kept = feed.refresh();
    expect(channel.last()).toMatchObject({ name: "query_anchored_commit_history", args: { target: "b" } });
    channel.answerLast(page(["new", "a", "b", "c"], "c2"));
    await kept;
    expect(ids(feed)).toEqual(["new", "a", "b", "c"]);
    expect(feed.get().restore?.place).toEqual({ id: "b", offset: -4 });

    const gone = feed.refresh();
    channel.last().reject("target commit is not reachable from the current history filter");
    await settle();
    expect(channel.last()).toMatchObject({ name: "query_commit_history", args: { cursor: null } });
    channel.answerLast(page(["a", "c"], null));
    await gone;
    expect(ids(feed)).toEqual(["a", "c"]);
    expect(feed.get().restore?.place).toBeNull();

    feed.showing(0, 1, null);
    const top = feed.refresh();
    expect(channel.last().args.cursor).toBeNull();
    channel.answerLast(page(["n", "a", "c"], null));
    await top;
    expect(feed.get().error).toBeNull();
  });

  it("keeps the tags a jump walked through every later read of its window, until the listing starts again", async () => {
    const { channel, feed } = setUp();
    // The native side: a listing walks the tag v only when asked to, and a
    // jump to the commit only v reaches takes v itself.
    const TAG = "refs/tags/v";
    const answerAsNative = () => {
      const call = channel.last();
      const walked: string[] = call.args.tagRoots as string[];
      const withTag = walked.includes(TAG) || call.args.target === "t";
      const listing = withTag ? ["b2", "t", "b1", "b0"] : ["b2", "b1", "b0"];
      answer(call, { ...page(listing, call.name === "query_commit_history" && call.args.cursor === null ? "more" : null), ...(withTag ? { tagRoots: [TAG] } : {}) });
    };
    const shown = async (read: Promise<void>) => {
      answerAsNative();
      await read;
      await settle();
      return ids(feed);
    };

    await shown(feed.reload());
    expect(await shown(feed.jumpTo("t").then(() => undefined))).toContain("t");
    // A refresh at a commit of the branches, or at the top, and the rows
    // after and above, walk v too.
    feed.showing(2, 3, { id: "b1", offset: 0 });
    expect(await shown(feed.refresh())).toContain("t");
    expect(channel.last().args).toMatchObject({ target: "b1", tagRoots: [TAG] });
    feed.showing(0, 3, null);
    expect(await shown(feed.refresh())).toContain("t");
    expect(channel.last().args).toMatchObject({ cursor: null, tagRoots: [TAG] });
    const more = feed.loadMore();
    expect(channel.last().args).toMatchObject({ cursor: "more", tagRoots: [TAG] });
    answerAsNative();
    await more;

    // Starting again from the top reads the branches' listing alone.
    expect(await shown(feed.reload())).toEqual(["b2", "b1", "b0"]);
    expect(channel.last().args.tagRoots).toEqual([]);
    // A refresh whose answer no longer walks the tag (it is gone) drops it.
    await shown(feed.jumpTo("t").then(() => undefined));
    const gone = feed.refresh();
    channel.answerLast(page(["b2", "b1", "b0"], null));
    await gone;
    await shown(feed.refresh());
    expect(channel.last().args.tagRoots).toEqual([]);
  });

  it("refreshes at the place shown when the history changed under the cursor", async () => {
    const { channel, feed } = setUp();
    const first = feed.reload();
    channel.answerLast(page(["a", "b"], "c1"));
    await first;
    feed.showing(1, 1, { id: "b", offset: 0 });

    const more = feed.loadMore();
    channel.last().reject("commit history changed; reload from the first page");
    await more;
    expect(channel.last()).toMatchObject({ name: "query_anchored_commit_history", args: { target: "b" } });
    channel.answerLast(page(["n", "a", "b"], null));
    await settle();
    expect(ids(feed)).toEqual(["n", "a", "b"]);

    // Any other failure is shown as it is.
    feed.showing(0, 0, null);
    const reloaded = feed.reload();
    channel.answerLast(page(["a"], "c9"));
    await reloaded;
    const failing = feed.loadMore();
    channel.last().reject("commit history cursor is invalid");
    await failing;
    expect(feed.get().error).toBe("commit history cursor is invalid");
  });

  it("lets far pages go and reads them again through their cursor when they come back into view", async () => {
    const { channel, feed } = setUp();
    const pages = [range("p", PAGE_SIZE), range("q", PAGE_SIZE), range("r", KEEP_ROWS)];
    const first = feed.reload();
    channel.answerLast(page(pages[0], "to-q"));
    await first;
    for (const [at, next] of [
      [1, "to-r"],
      [2, "to-s"],
    ] as const) {
      const more = feed.loadMore();
      channel.answerLast(page(pages[at], next));
      await more;
    }
    const total = ids(feed).length;

    feed.showing(total - 10, total - 1, { id: ids(feed)[total - 10], offset: 0 });
    expect(held(feed)[0]).toBeNull();
    expect(held(feed)[PAGE_SIZE]).toBe("q0");
    expect(feed.heldRows()).toBe(total - PAGE_SIZE);
    expect(ids(feed)).toHaveLength(total);

    const calls = channel.calls.length;
    feed.showing(0, 30, null);
    expect(channel.calls).toHaveLength(calls + 1);
    expect(channel.last().args.cursor).toBeNull();
    channel.answerLast(page(pages[0], "to-q"));
    await settle();
    expect(held(feed)[0]).toBe("p0");

    // A page that no longer holds the same commits: the history changed.
    feed.showing(total - 10, total - 1, { id: ids(feed)[total - 10], offset: 0 });
    feed.showing(5, 30, { id: "p5", offset: 0 });
    channel.answerLast(page(["x", ...pages[0].slice(1)], "to-q"));
    await settle();
    expect(channel.last()).toMatchObject({ name: "query_anchored_commit_history", args: { target: "p5" } });
  });

  it("keeps the rows it holds within their byte bound, letting the farthest page go first", async () => {
    const { channel, feed } = setUp();
    // Rows with long subjects: three pages hold more than the bound.
    const long = (ids: string[], nextCursor: string | null) => {
      const answer = page(ids, nextCursor);
      for (const commit of answer.commits) commit.subject = "x".repeat(12_000);
      return answer;
    };
    const first = feed.reload();
    channel.answerLast(long(range("p", PAGE_SIZE), "to-q"));
    await first;
    for (const [prefix, next] of [["q", "to-r"], ["r", "to-s"]] as const) {
      const more = feed.loadMore();
      channel.answerLast(long(range(prefix, PAGE_SIZE), next));
      await more;
    }
    expect(feed.heldBytes()).toBeGreaterThan(HELD_ROW_BYTES);

    const total = ids(feed).length;
    feed.showing(total - 10, total - 1, { id: ids(feed)[total - 10], offset: 0 });
    // Within KEEP_ROWS of the view, yet the farthest page went for its bytes;
    // the page next to the view stays.
    expect(held(feed)[0]).toBeNull();
    expect(held(feed)[PAGE_SIZE]).toBe("q0");
    expect(feed.heldRows()).toBe(2 * PAGE_SIZE);
  });
  it("gives the rows held the line counts that followed their page, and only those", async () => {
    const { channel, feed } = setUp();
    const first = feed.reload();
    const pending = { additions: null, deletions: null };
    channel.answerLast({
      ...page(["a", "b", "c"], null),
      commits: commits("a", "b", "c").map((commit, at) => (at === 2 ? { ...commit, additions: 7, deletions: 0 } : { ...commit, ...pending })),
    });
    await first;
    const version = feed.get().version;

    feed.recount([
      { id: "a", additions: 3, deletions: 1 },
      { id: "elsewhere", additions: 9, deletions: 9 },
    ]);
    const counts = feed.get().rows.map((row) => [row?.additions, row?.deletions]);
    expect(counts).toEqual([
      [3, 1],
      [null, null],
      [7, 0],
    ]);
    expect(feed.get().version).toBeGreaterThan(version);
  });
});
