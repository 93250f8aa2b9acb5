import { beforeEach, describe, expect, it } from "vitest";
import { FakeChannel, useFakeChannel } from "../testing/fake_channel";
import { aboutStore, showAbout } from "./about_store";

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
