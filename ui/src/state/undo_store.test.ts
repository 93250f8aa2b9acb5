import { beforeEach, describe, expect, it, vi } from "vitest";
import { FakeChannel, settle, useFakeChannel } from "../testing/fake_channel";
import { barrierMessage, canStep, entryLabel, stepTitle, UndoStore, undoBlocked, type UndoState } from "./undo_store";

let channel: FakeChannel;
const currentChannel = useFakeChannel();
beforeEach(() => {
  channel = currentChannel();
});

const REMOTE = "Cannot undo the last action because it changed a remote.";

const steps = (undo: string | null, redo: string | null, undoBarrier: string | null = null) => ({
  contractVersion: 1,
  undo,
  redo,
  undoBarrier,
});

// Runs a step, answers it, then answers the journal read that follows it.
async function step(store: UndoStore, which: "undo" | "redo", answer: { message: string } | string, next: object) {
  const running = which === "undo" ? store.undo() : store.redo();
  await settle();
  const call = channel.last();
  if (typeof answer === "string") call.reject(answer);
  else call.resolve({ contractVersion: 1, repository: { path: "/r" }, ...answer });
  await settle();
  expect(channel.last().name).toBe("query_undo_steps");
  channel.last().resolve(next);
  await running;
  return call.name;
}

async function read(store: UndoStore, next: object) {
  const reading = store.refresh();
  await settle();
  channel.last().resolve(next);
  await reading;
}

describe("barrierMessage", () => {
  it.each([
    [REMOTE, REMOTE],
    ["cannot undo because refs/heads/main moved", null],
    ["there is nothing to undo", null],
    [`Git failed: ${REMOTE}`, null],
  ])("reads %j as %j", (failure, barrier) => {
    expect(barrierMessage(failure)).toBe(barrier);
  });
});

describe("entryLabel", () => {
  it.each([
    ["Undid Create tag t1.", "Create tag t1"],
    ["Redid Merge topic into main.", "Merge topic into main"],
    ["Undid Commit “Fix. Again”.", "Commit “Fix. Again”"],
    ["Restored stash@{0}", "Restored stash@{0}"],
  ])("names %j as %j", (message, label) => {
    expect(entryLabel(message)).toBe(label);
  });
});

describe("canStep", () => {
  const state = (next: ReturnType<typeof steps> | null, running: UndoState["running"] = null): UndoState => ({
    next,
    running,
    message: null,
    error: null,
  });
  it.each([
    { name: "the journal not read yet", state: state(null), undo: false, redo: false },
    { name: "nothing to undo or redo", state: state(steps(null, null)), undo: false, redo: false },
    { name: "an entry to undo", state: state(steps("Undid Stage files.", null)), undo: true, redo: false },
    { name: "an entry to redo", state: state(steps(null, "Redid Stage files.")), undo: false, redo: true },
    { name: "a barrier on top", state: state(steps("Undid Stage files.", "Redid Commit.", REMOTE)), undo: false, redo: true },
    { name: "a step running", state: state(steps("Undid Stage files.", "Redid Commit."), "undo"), undo: false, redo: false },
  ])("$name", ({ state: now, undo, redo }) => {
    expect([canStep("undo", now), canStep("redo", now)]).toEqual([undo, redo]);
  });
});

describe("UndoStore", () => {
  it("sends no step the journal has nothing for", async () => {
    const store = new UndoStore("/r", vi.fn());
    await read(store, steps(null, null));
    const sent = channel.calls.length;
    await store.undo();
    await store.redo();
    expect(channel.calls).toHaveLength(sent);
    expect(store.get().error).toBeNull();
  });

  it("names the entries the journal would run, not the last action done", async () => {
    const store = new UndoStore("/r", vi.fn());
    expect(stepTitle("undo", store.get())).toBe("Nothing to undo (Ctrl+Z)");
    await read(store, steps("Undid Create tag t1.", null));
    expect(stepTitle("undo", store.get())).toBe("Undo Create tag t1 (Ctrl+Z)");
    // A reset records nothing: the journal answers the same top.
    await read(store, steps("Undid Create tag t1.", null));
    expect(stepTitle("undo", store.get())).toBe("Undo Create tag t1 (Ctrl+Z)");
    await step(store, "undo", { message: "Undid Create tag t1." }, steps(null, "Redid Create tag t1."));
    expect(store.get().message).toBe("Undid Create tag t1.");
    expect(stepTitle("undo", store.get())).toBe("Nothing to undo (Ctrl+Z)");
    expect(stepTitle("redo", store.get())).toBe("Redo Create tag t1 (Ctrl+Shift+Z)");
  });

  it("turns Undo off while a barrier is on top and sends no undo then", async () => {
    const done = vi.fn();
    const store = new UndoStore("/r", done);
    await read(store, steps(null, null, REMOTE));
    expect(undoBlocked(store.get())).toBe(true);
    const sent = channel.calls.length;
    await store.undo();
    expect(channel.calls).toHaveLength(sent);

    await read(store, steps("Undid Stage files.", null));
    expect(undoBlocked(store.get())).toBe(false);
    expect(await step(store, "undo", { message: "Undid Stage files." }, steps(null, "Redid Stage files.", REMOTE))).toBe(
      "execute_undo_action",
    );
    expect(done).toHaveBeenCalledTimes(1);
    expect(undoBlocked(store.get())).toBe(true);
  });

  it("shows other refusals in full, a barrier met by a step beside the button instead", async () => {
    const store = new UndoStore("/r", vi.fn());
    await step(store, "undo", "cannot undo because src/a.txt changed in the working tree", steps("Undid Stage.", null));
    expect(store.get().error).toBe("cannot undo because src/a.txt changed in the working tree");
    await step(store, "undo", REMOTE, steps(null, null, REMOTE));
    expect(store.get().error).toBeNull();
    expect(undoBlocked(store.get())).toBe(true);
  });

  it("keeps the newest read when answers come back out of order", async () => {
    const store = new UndoStore("/r", vi.fn());
    const first = store.refresh();
    const second = store.refresh();
    await settle();
    const [older, newer] = channel.calls.slice(-2);
    newer.resolve(steps("Undid Commit b.", null));
    older.resolve(steps("Undid Commit a.", null));
    await Promise.all([first, second]);
    expect(stepTitle("undo", store.get())).toBe("Undo Commit b (Ctrl+Z)");
  });
});
