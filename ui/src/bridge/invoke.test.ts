import { describe, expect, it, vi } from "vitest";
import { Bridge, BRIDGE_UNAVAILABLE, WindowChannel } from "./invoke";
import { FakeChannel, settle } from "../testing/fake_channel";

function setUp() {
  const channel = new FakeChannel();
  return { channel, bridge: new Bridge(() => channel) };
}

describe("invoke", () => {
  it("sends the name and arguments and resolves with the answer", async () => {
    const { channel, bridge } = setUp();
    const answer = bridge.invoke("query_git_operation_log", { path: "/r" });
    const bare = bridge.invoke("runtime_platform");
    expect(channel.sent()).toEqual(['query_git_operation_log {"path":"/r"}', "runtime_platform {}"]);
    channel.calls[0].resolve([{ id: 1 }]);
    channel.calls[1].resolve(null);
    await expect(answer).resolves.toEqual([{ id: 1 }]);
    await expect(bare).resolves.toBeNull();
  });

  it("rejects with the failure's message text", async () => {
    const { channel, bridge } = setUp();
    const asError = bridge.invoke("open_repository", { path: "/x" });
    const asText = bridge.invoke("open_repository", { path: "/y" });
    channel.calls[0].reject(new Error("Git failed: not a repository"));
    channel.calls[1].reject("unknown command: open_repository");
    await expect(asError).rejects.toBe("Git failed: not a repository");
    await expect(asText).rejects.toBe("unknown command: open_repository");
  });

  it("rejects when the page runs without the native side", async () => {
    const bridge = new Bridge(() => undefined);
    await expect(bridge.invoke("runtime_platform")).rejects.toBe(BRIDGE_UNAVAILABLE);
  });
});

describe("repository-changing commands", () => {
  it("run one at a time per repository, in order, failures included", async () => {
    const { channel, bridge } = setUp();
    const first = bridge.invoke("stage_working_tree_paths", { path: "/a", paths: ["x"] });
    const second = bridge.invoke("execute_pull", { path: "/a" });
    const third = bridge.invoke("create_worktree", { path: "/a", branch: "b" });
    const elsewhere = bridge.invoke("execute_pull", { path: "/b" });
    const reading = bridge.invoke("query_commit_history", { path: "/a" });
    await settle();
    expect(channel.sent().sort()).toEqual([
      'execute_pull {"path":"/b"}',
      'query_commit_history {"path":"/a"}',
      'stage_working_tree_paths {"path":"/a","paths":["x"]}',
    ]);

    channel.call('stage_working_tree_paths {"path":"/a","paths":["x"]}').reject("Git failed: lock");
    await expect(first).rejects.toBe("Git failed: lock");
    await settle();
    expect(channel.sent()).toContain('execute_pull {"path":"/a"}');
    expect(channel.sent()).not.toContain('create_worktree {"path":"/a","branch":"b"}');

    channel.call('execute_pull {"path":"/a"}').resolve("pulled");
    await expect(second).resolves.toBe("pulled");
    await settle();
    channel.call('create_worktree {"path":"/a","branch":"b"}').resolve("created");
    await expect(third).resolves.toBe("created");

    channel.call('execute_pull {"path":"/b"}').resolve("other");
    channel.call('query_commit_history {"path":"/a"}').resolve([]);
    await expect(elsewhere).resolves.toBe("other");
    await expect(reading).resolves.toEqual([]);
  });
});

describe("the parts of a repository a command changes", () => {
  it("let a stage and a commit run during a fetch; a checkout waits for it, and says so", async () => {
    const { channel, bridge } = setUp();
    const waiting: unknown[] = [];
    bridge.onWaiting((told) => waiting.push(told));
    const fetch = bridge.invoke("fetch_all_remotes", { path: "/a", automatic: false });
    const stage = bridge.invoke("stage_working_tree_paths", { path: "/a", paths: ["x"] });
    const commit = bridge.invoke("commit_working_tree", { path: "/a", title: "t" });
    const checkout = bridge.invoke("execute_branch_checkout", { path: "/a", branch: "b" });
    await settle();
    expect(channel.calls.map((call) => call.name)).toEqual(["fetch_all_remotes", "stage_working_tree_paths"]);
    channel.call('stage_working_tree_paths {"path":"/a","paths":["x"]}').resolve("staged");
    await expect(stage).resolves.toBe("staged");
    await settle();
    expect(channel.last().name).toBe("commit_working_tree");
    channel.last().resolve({ commit: "c" });
    await commit;
    await settle();
    // The checkout changes both: it waits for the fetch, and the window is told what for.
    expect(channel.calls.map((call) => call.name)).not.toContain("execute_branch_checkout");
    expect(waiting).toContainEqual({ paths: ["/a"], command: "execute_branch_checkout", behind: "fetch_all_remotes" });
    expect(waiting).not.toContainEqual(expect.objectContaining({ command: "stage_working_tree_paths" }));

    channel.call('fetch_all_remotes {"path":"/a","automatic":false}').resolve("fetched");
    await fetch;
    await settle();
    expect(waiting.at(-1)).toEqual({ paths: ["/a"], command: "execute_branch_checkout", behind: null });
    expect(channel.last().name).toBe("execute_branch_checkout");
    channel.last().resolve("switched");
    await checkout;
  });

  it("keep a fetch behind a command that changes both, and a second fetch behind the first", async () => {
    const { channel, bridge } = setUp();
    const pull = bridge.invoke("execute_pull", { path: "/a" });
    const fetch = bridge.invoke("fetch_all_remotes", { path: "/a", automatic: true });
    const again = bridge.invoke("fetch_all_remotes", { path: "/a", automatic: false });
    await settle();
    expect(channel.calls.map((call) => call.name)).toEqual(["execute_pull"]);
    channel.last().resolve("pulled");
    await pull;
    await settle();
    expect(channel.calls.map((call) => call.name)).toEqual(["execute_pull", "fetch_all_remotes"]);
    channel.last().resolve("fetched");
    await fetch;
    await settle();
    expect(channel.calls).toHaveLength(3);
    channel.last().resolve("fetched");
    await again;
  });
});

describe("the repository queue", () => {
  it("holds a move of changes until both worktrees' earlier commands settled, and holds both after it", async () => {
    const { channel, bridge } = setUp();
    const inSource = bridge.invoke("commit_working_tree", { path: "/main", title: "t" });
    const inDestination = bridge.invoke("execute_undo_action", { path: "/topic" });
    const move = bridge.invoke("move_worktree_changes", { path: "/main", destination: "/topic" });
    const afterInDestination = bridge.invoke("stage_all_working_tree_changes", { path: "/topic" });
    await settle();
    expect(channel.calls.map((call) => call.name)).toEqual(["commit_working_tree", "execute_undo_action"]);

    channel.call('commit_working_tree {"path":"/main","title":"t"}').resolve({ commit: "c" });
    await inSource;
    await settle();
    expect(channel.calls.map((call) => call.name)).not.toContain("move_worktree_changes");

    channel.call('execute_undo_action {"path":"/topic"}').reject("there is nothing to undo");
    await expect(inDestination).rejects.toBe("there is nothing to undo");
    await settle();
    expect(channel.last().name).toBe("move_worktree_changes");

    channel.last().resolve(null);
    await move;
    await settle();
    expect(channel.last().name).toBe("stage_all_working_tree_changes");
    channel.last().resolve(null);
    await expect(afterInDestination).resolves.toBeNull();
  });
});

describe("invokeLatest", () => {
  it("marks an answer stale once a newer request of the slot started", async () => {
    const { channel, bridge } = setUp();
    const older = bridge.invokeLatest("history", "query_commit_history", { cursor: 1 });
    const newer = bridge.invokeLatest("history", "query_commit_history", { cursor: 2 });
    const otherSlot = bridge.invokeLatest("status", "query_working_tree_status");
    channel.calls[1].resolve("page 2");
    channel.calls[0].resolve("page 1");
    channel.calls[2].resolve("status");
    await expect(newer).resolves.toEqual({ stale: false, value: "page 2" });
    await expect(older).resolves.toEqual({ stale: true });
    await expect(otherSlot).resolves.toEqual({ stale: false, value: "status" });
  });

  it("drops a stale failure and passes a current one on", async () => {
    const { channel, bridge } = setUp();
    const older = bridge.invokeLatest("bootstrap", "bootstrap_repository_state", { attempt: 1 });
    const newer = bridge.invokeLatest("bootstrap", "bootstrap_repository_state", { attempt: 2 });
    channel.calls[0].reject("repository settings are unavailable");
    channel.calls[1].reject("unknown command: bootstrap_repository_state");
    await expect(older).resolves.toEqual({ stale: true });
    await expect(newer).rejects.toBe("unknown command: bootstrap_repository_state");
  });

  it("marks every outstanding answer of the slot stale after forget", async () => {
    const { channel, bridge } = setUp();
    const first = bridge.invokeLatest("setup", "query_setup", { attempt: 1 });
    const second = bridge.invokeLatest("setup", "query_setup", { attempt: 2 });
    bridge.forget("setup");
    channel.calls[0].resolve("first");
    channel.calls[1].resolve("second");
    await expect(first).resolves.toEqual({ stale: true });
    await expect(second).resolves.toEqual({ stale: true });
  });
});

describe("shared reads", () => {
  it("send a read asked for again while it is on its way once, and hand its answer to every caller", async () => {
    const { channel, bridge } = setUp();
    const first = bridge.invokeShared("list_stashes", { path: "/r" });
    const second = bridge.invokeShared("list_stashes", { path: "/r" });
    const other = bridge.invokeShared("list_stashes", { path: "/s" });
    const references = bridge.invokeLatest("references:/r", "query_repository_references", { path: "/r", query: "" });
    const again = bridge.invokeLatest("references:/r", "query_repository_references", { query: "", path: "/r" });
    expect(channel.calls.map((call) => call.name)).toEqual(["list_stashes", "list_stashes", "query_repository_references"]);
    channel.calls[0].resolve(["stash@{0}"]);
    channel.calls[1].resolve([]);
    channel.calls[2].resolve("listing");
    await expect(first).resolves.toEqual(["stash@{0}"]);
    await expect(second).resolves.toEqual(["stash@{0}"]);
    await expect(other).resolves.toEqual([]);
    await expect(references).resolves.toEqual({ stale: false, value: "listing" });
    await expect(again).resolves.toEqual({ stale: false, value: "listing" });
    // Once answered, the next request reads again.
    void bridge.invokeShared("list_stashes", { path: "/r" });
    expect(channel.calls).toHaveLength(4);
  });

  it("read anew once a command changed the repository, or settled, since the read was sent", async () => {
    const { channel, bridge } = setUp();
    const before = bridge.invokeShared("list_stashes", { path: "/r" });
    const drop = bridge.invoke("delete_stash", { path: "/r", reference: "stash@{0}", expectedCommit: "c" });
    await settle();
    const during = bridge.invokeShared("list_stashes", { path: "/r" });
    expect(channel.calls.map((call) => call.name)).toEqual(["list_stashes", "delete_stash", "list_stashes"]);
    channel.call('delete_stash {"path":"/r","reference":"stash@{0}","expectedCommit":"c"}').resolve([]);
    await drop;
    const after = bridge.invokeShared("list_stashes", { path: "/r" });
    expect(channel.calls.map((call) => call.name)).toEqual(["list_stashes", "delete_stash", "list_stashes", "list_stashes"]);
    channel.calls[0].resolve(["old"]);
    channel.calls[2].resolve(["during"]);
    channel.calls[3].resolve(["after"]);
    await expect(before).resolves.toEqual(["old"]);
    await expect(during).resolves.toEqual(["during"]);
    await expect(after).resolves.toEqual(["after"]);
  });

  it("read anew once a status read saw the repository change, outside this program too", async () => {
    const { channel, bridge } = setUp();
    const status = (fingerprint: string) => {
      const asked = bridge.invokeGeneration("status:/r", "query_working_tree_status", { path: "/r" });
      const call = channel.calls[channel.calls.length - 1];
      call.resolve({ generation: call.args.generation, fingerprint });
      return asked;
    };
    await status("a");
    const before = bridge.invokeShared("list_stashes", { path: "/r" });
    // The same state again, or another repository's change: still shared.
    await status("a");
    const same = bridge.invokeShared("list_stashes", { path: "/r" });
    expect(channel.calls.filter((call) => call.name === "list_stashes")).toHaveLength(1);
    // A stash made outside: the next status read sees it.
    await status("b");
    const after = bridge.invokeShared("list_stashes", { path: "/r" });
    const lists = channel.calls.filter((call) => call.name === "list_stashes");
    expect(lists).toHaveLength(2);
    lists[0].resolve(["old"]);
    lists[1].resolve(["new", "old"]);
    await expect(before).resolves.toEqual(["old"]);
    await expect(same).resolves.toEqual(["old"]);
    await expect(after).resolves.toEqual(["new", "old"]);
  });

  it("do not join a slot's read after it was forgotten or replaced", async () => {
    const { channel, bridge } = setUp();
    const first = bridge.invokeLatest("references:/r", "query_repository_references", { path: "/r", query: "" });
    bridge.forget("references:/r");
    const second = bridge.invokeLatest("references:/r", "query_repository_references", { path: "/r", query: "" });
    expect(channel.calls).toHaveLength(2);
    channel.calls[0].resolve("old");
    channel.calls[1].resolve("new");
    await expect(first).resolves.toEqual({ stale: true });
    await expect(second).resolves.toEqual({ stale: false, value: "new" });
  });
});

describe("listen", () => {
  it("hands each event's parsed payload to that event's listeners until they unsubscribe", () => {
    const { bridge } = setUp();
    const first = vi.fn();
    const second = vi.fn();
    const unrelated = vi.fn();
    const stopFirst = bridge.listen("terminal-output-7", first);
    bridge.listen("terminal-output-7", second);
    bridge.listen("show-about", unrelated);

    bridge.receiveEvent("terminal-output-7", '{"data":"ls\\n"}');
    stopFirst();
    bridge.receiveEvent("terminal-output-7", "null");

    expect(first.mock.calls).toEqual([[{ data: "ls\n" }]]);
    expect(second.mock.calls).toEqual([[{ data: "ls\n" }], [null]]);
    expect(unrelated).not.toHaveBeenCalled();
  });

  it("keeps delivering when one listener throws", () => {
    const { bridge } = setUp();
    const after = vi.fn();
    const quiet = vi.spyOn(console, "error").mockImplementation(() => undefined);
    bridge.listen("show-about", () => {
      throw new Error("broken listener");
    });
    bridge.listen("show-about", after);
    bridge.receiveEvent("show-about", "null");
    expect(after).toHaveBeenCalledWith(null);
    quiet.mockRestore();
  });
});

describe("invokeGeneration", () => {
  it("sends a fresh generation and keeps only the latest request's echoed answer", async () => {
    const { channel, bridge } = setUp();
    const older = bridge.invokeGeneration("history:/r", "query_commit_history", { path: "/r" });
    const newer = bridge.invokeGeneration("history:/r", "query_commit_history", { path: "/r" });
    const details = bridge.invokeGeneration("details:/r", "query_commit_details", { path: "/r" });
    const [first, second, third] = channel.calls.map((call) => call.args.generation as number);
    expect(new Set([first, second, third]).size).toBe(3);
    expect(second).toBeGreaterThan(first);

    channel.calls[1].resolve({ generation: second, commits: ["new"] });
    channel.calls[0].resolve({ generation: first, commits: ["old"] });
    channel.calls[2].resolve({ generation: third });
    await expect(newer).resolves.toEqual({ stale: false, value: { generation: second, commits: ["new"] } });
    await expect(older).resolves.toEqual({ stale: true });
    await expect(details).resolves.toEqual({ stale: false, value: { generation: third } });
  });

  it("treats an answer echoing another generation, or any answer after forget, as stale", async () => {
    const { channel, bridge } = setUp();
    const mismatched = bridge.invokeGeneration("s", "query_commit_search", {});
    channel.calls[0].resolve({ generation: 12345 });
    await expect(mismatched).resolves.toEqual({ stale: true });

    const forgotten = bridge.invokeGeneration("s", "query_commit_search", {});
    const failing = bridge.invokeGeneration("t", "query_line_blame", {});
    bridge.forget("s");
    channel.calls[1].resolve({ generation: channel.calls[1].args.generation });
    channel.calls[2].reject("Git failed: no such path");
    await expect(forgotten).resolves.toEqual({ stale: true });
    await expect(failing).rejects.toBe("Git failed: no such path");
  });
});

describe("the window's channel", () => {
  function windowSetUp() {
    const handler = new FakeChannel();
    const window = new WindowChannel(() => handler);
    return { handler, bridge: new Bridge(() => window), window };
  }

  it("takes an answer from the reply, and a later one by its call number, in either order", async () => {
    const { handler, bridge, window } = windowSetUp();
    const now = bridge.invoke("runtime_platform");
    const later = bridge.invoke("query_git_operation_log", { path: "/r" });
    const first = bridge.invoke("query_reflog", { path: "/r" });
    handler.calls[0].resolve({ quorvantaAnswer: "linux" });
    handler.calls[1].resolve({ quorvantaCall: 7 });
    // This one's answer arrives before its reply was read.
    window.receiveAnswer(8, true, '[{"id":2}]');
    handler.calls[2].resolve({ quorvantaCall: 8 });
    await settle();
    window.receiveAnswer(7, true, '[{"id":1}]');
    await expect(now).resolves.toBe("linux");
    await expect(later).resolves.toEqual([{ id: 1 }]);
    await expect(first).resolves.toEqual([{ id: 2 }]);
  });

  it("rejects with a later failure's message", async () => {
    const { handler, bridge, window } = windowSetUp();
    const failing = bridge.invoke("execute_pull", { path: "/a" });
    await settle();
    handler.calls[0].resolve({ quorvantaCall: 3 });
    await settle();
    window.receiveAnswer(3, false, "Git failed: rejected");
    await expect(failing).rejects.toBe("Git failed: rejected");
  });
});
