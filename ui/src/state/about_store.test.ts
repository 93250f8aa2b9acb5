import { beforeEach, describe, expect, it } from "vitest";
import { FakeChannel, useFakeChannel } from "../testing/fake_channel";
import { aboutStore, openSupport, showAbout } from "./about_store";

const channelNow = useFakeChannel();
let channel: FakeChannel;

beforeEach(() => {
  channel = channelNow();
});

describe("showAbout", () => {
  it("opens with the running version, or the reason it could not be read", async () => {
    const opening = showAbout();
    expect(aboutStore.get().open).toBe(true);
    expect(channel.last().name).toBe("shell:updater_state");
    channel.last().resolve({ currentVersion: "2.4.0", updatesConfigured: false, serviceConfigured: false, usagePings: false });
    await opening;
    expect(aboutStore.get()).toEqual({ open: true, version: "2.4.0", error: null });

    const failing = showAbout();
    channel.last().reject("updater unavailable");
    await failing;
    expect(aboutStore.get().error).toBe("updater unavailable");
  });
});

describe("openSupport", () => {
  it("shows in the dialog why the support page did not open", async () => {
    aboutStore.set({ open: true, error: null });
    const opening = openSupport();
    expect(channel.last().name).toBe("open_support_url");
    channel.last().reject("unsupported support URL");
    await opening;
    expect(aboutStore.get().error).toBe("unsupported support URL");
  });
});
