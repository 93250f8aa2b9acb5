import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { UpdateCheckAnswer } from "../records";
import { FakeChannel, settle } from "../testing/fake_channel";
import { checkForUpdates, installUpdate, pingAtStart, updateMessage, updateStore } from "./update_store";

let channel: FakeChannel;

beforeEach(() => {
  channel = new FakeChannel();
  (globalThis as { webkit?: unknown }).webkit = { messageHandlers: { quorvanta: channel } };
  updateStore.set({ open: false, phase: "checking", answer: null, installedVersion: null, error: null });
});

afterEach(() => {
  delete (globalThis as { webkit?: unknown }).webkit;
});

const answer = (change: Partial<UpdateCheckAnswer>): UpdateCheckAnswer => ({
  status: "current",
  currentVersion: "1.1.3",
  version: null,
  notes: null,
  packageUrl: null,
  reason: null,
  ...change,
});

describe("updateMessage", () => {
  it.each([
    [answer({ status: "notConfigured" }), "Updates are not configured for this installation."],
    [answer({ version: "1.1.3" }), "Quorvanta 1.1.3 is up to date."],
    [answer({ status: "available", version: "1.2.0" }), "Quorvanta 1.2.0 is available (this is 1.1.3)."],
    [
      answer({ status: "failed", reason: "could not reach the update service: Connection refused" }),
      "The update check failed: could not reach the update service: Connection refused",
    ],
  ])("words %j", (given, text) => {
    expect(updateMessage(given)).toBe(text);
  });
});

describe("checking and installing", () => {
  it("shows the answer, installs the announced update and then offers the relaunch", async () => {
    const checking = checkForUpdates();
    expect(updateStore.get()).toMatchObject({ open: true, phase: "checking" });
    await settle();
    expect(channel.sent()).toEqual(['shell:update_check {"source":"manual"}']);
    channel.last().resolve(answer({ status: "available", version: "1.2.0", notes: "Faster." }));
    await checking;
    expect(updateStore.get()).toMatchObject({ phase: "answered", answer: { version: "1.2.0" } });

    const installing = installUpdate();
    expect(updateStore.get().phase).toBe("installing");
    await settle();
    channel.last().reject("the update package is refused: it is not signed");
    await installing;
    expect(updateStore.get()).toMatchObject({
      phase: "answered",
      error: "the update package is refused: it is not signed",
    });

    const again = installUpdate();
    await settle();
    channel.last().resolve({ version: "1.2.0", relaunchReady: true });
    await again;
    expect(updateStore.get()).toMatchObject({ phase: "installed", installedVersion: "1.2.0", error: null });
  });
});

describe("pingAtStart", () => {
  it.each([
    [{ serviceConfigured: true, usagePings: false }, false],
    [{ serviceConfigured: false, usagePings: true }, false],
    [{ serviceConfigured: true, usagePings: true }, true],
  ])("with %j pings: %s", async (state, pinged) => {
    const starting = pingAtStart();
    await settle();
    channel.last().resolve({ updatesConfigured: false, ...state });
    await settle();
    if (pinged) channel.last().resolve(true);
    await starting;
    expect(channel.sent().includes('shell:usage_ping {"event":"app_start"}')).toBe(pinged);
  });
});
