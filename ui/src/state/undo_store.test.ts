import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeChannel, settle } from "../testing/fake_channel";
import { barrierMessage, stepTitle, UndoStore, undoBlocked } from "./undo_store";

let channel: FakeChannel;

beforeEach(() => {
  channel = new FakeChannel();
  (globalThis as { webkit?: unknown }).webkit = { messageHandlers: { quorvanta: channel } };
});

afterEach(() => {
  delete (globalThis as { webkit?: unknown }).webkit;
});

const REMOTE = "Cannot undo the last action because it changed a remote.";

async function step(store: UndoStore, which: "undo" | "redo", answer: { message: string } | string) {
  const running = which === "undo" ? store.undo() : store.redo();
  await settle();
  const call = channel.last();
  if (typeof answer === "string") call.reject(answer);
  else call.resolve({ contractVersion: 1, repository: { path: "/r" }, ...answer });
  await running;
  return call.name;
}

describe("barrierMessage", () => {
  it.each([
    [`Git failed: ${REMOTE}`, REMOTE],
    [
      "Git failed: Cannot undo Into working tree for topic yet; commit, stash, or discard the applied changes manually.",
      "Cannot undo Into working tree for topic yet; commit, stash, or discard the applied changes manually.",
    ],
    ["Git failed: cannot undo because refs/heads/main moved", null],
    ["Git failed: there is nothing to undo", null],
  ])("reads %j as %j", (failure, barrier) => {
    expect(barrierMessage(failure)).toBe(barrier);
  });
});

describe("UndoStore", () => {
  it("turns Undo off at a barrier until an undoable action lands above it", async () => {
    const done = vi.fn();
    const store = new UndoStore("/r", done);
    expect(await step(store, "undo", `Git failed: ${REMOTE}`)).toBe("execute_undo_action");
    expect(undoBlocked(store.get())).toBe(true);
    expect(store.get().barrier).toBe(REMOTE);

    const sent = channel.calls.length;
    await store.undo();
    expect(channel.calls).toHaveLength(sent);

    store.recorded();
    expect(undoBlocked(store.get())).toBe(false);
    await step(store, "undo", { message: "Undid Stage files." });
    expect(store.get().message).toBe("Undid Stage files.");
    expect(done).toHaveBeenCalledTimes(1);
    expect(undoBlocked(store.get())).toBe(true);

    await step(store, "redo", { message: "Redid Stage files." });
    expect(undoBlocked(store.get())).toBe(false);
  });

  it("shows other refusals in full and leaves Undo on", async () => {
    const store = new UndoStore("/r", vi.fn());
    await step(store, "undo", "Git failed: cannot undo because src/a.txt changed in the working tree");
    expect(store.get().error).toBe("Git failed: cannot undo because src/a.txt changed in the working tree");
    expect(undoBlocked(store.get())).toBe(false);
    await step(store, "redo", `Git failed: ${REMOTE}`);
    expect(undoBlocked(store.get())).toBe(false);
  });
});

describe("undo and redo labels", () => {
  it("name the action each step would take back, and forget them at a barrier", async () => {
    const store = new UndoStore("/r", () => {});
    store.recorded("Merge topic into main");
    store.recorded(null);
    expect(stepTitle("undo", store.get())).toBe("Undo the last local change (Ctrl+Z)");
    const undone = store.undo();
    await settle();
    channel.last().resolve({ contractVersion: 1, repository: {}, message: "Undid Stage." });
    await undone;
    expect(stepTitle("undo", store.get())).toBe("Undo Merge topic into main (Ctrl+Z)");
    expect(stepTitle("redo", store.get())).toBe("Redo the last undone change (Ctrl+Shift+Z)");
    const undoneAgain = store.undo();
    await settle();
    channel.last().resolve({ contractVersion: 1, repository: {}, message: "Undid Merge." });
    await undoneAgain;
    expect(stepTitle("redo", store.get())).toBe("Redo Merge topic into main (Ctrl+Shift+Z)");
    store.barrierReached("Cannot undo the last action because it changed a remote.");
    expect(undoBlocked(store.get())).toBe(true);
    expect(stepTitle("redo", store.get())).toBe("Redo the last undone change (Ctrl+Shift+Z)");
  });
});
