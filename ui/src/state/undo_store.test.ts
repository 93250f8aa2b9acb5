import { beforeEach, describe, expect, it, vi } from "vitest";
import { FakeChannel, settle, useFakeChannel } from "../testing/fake_channel";
import { barrierMessage, entryLabel, stepTitle, UndoStore, undoBlocked } from "./undo_store";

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

describe("UndoStore", () => {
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
