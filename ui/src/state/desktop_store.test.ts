import { beforeEach, describe, expect, it } from "vitest";
import { settle, useFakeChannel, type FakeChannel } from "../testing/fake_channel";
import { desktopStore, formatTime, loadDesktop, openSupportPage, SUPPORT_URL } from "./desktop_store";

const channelNow = useFakeChannel();
let channel: FakeChannel;

beforeEach(() => {
  channel = channelNow();
  desktopStore.set({ loaded: false, platform: null, twentyFourHour: null, dateOrder: null });
});

// 1 March 2024, 21:05 local time, in seconds.
const evening = new Date(2024, 2, 1, 21, 5).getTime() / 1000;

describe("loadDesktop", () => {
  it("asks the desktop once, writes every date in its conventions, then reveals the window", async () => {
    const loading = loadDesktop();
    expect(channel.sent()).toEqual(["runtime_platform {}", "system_uses_24_hour_time {}", "system_short_date_order {}"]);
    channel.call("runtime_platform {}").resolve({ os: "linux", arch: "x86_64" });
    channel.call("system_uses_24_hour_time {}").resolve(false);
    channel.call("system_short_date_order {}").resolve("dd/MM/y");
    await settle();
    expect(desktopStore.get()).toEqual({
      loaded: true,
      platform: { os: "linux", arch: "x86_64" },
      twentyFourHour: false,
      dateOrder: "dmy",
    });
    expect(formatTime(evening)).toBe("01.03.2024 9:05 PM");
    expect(channel.last().name).toBe("show_main_window");
    channel.last().resolve(null);
    await loading;
  });

  it("leaves what the desktop cannot say to the locale, and still loads when a question fails", async () => {
    const loading = loadDesktop();
    channel.call("runtime_platform {}").reject("no such command");
    channel.call("system_uses_24_hour_time {}").resolve(null);
    channel.call("system_short_date_order {}").resolve(null);
    await settle();
    channel.last().reject("no main window");
    await loading;
    expect(desktopStore.get()).toEqual({ loaded: true, platform: null, twentyFourHour: null, dateOrder: null });
    const cycle = new Intl.DateTimeFormat(undefined, { hour: "numeric" }).resolvedOptions().hourCycle;
    expect(formatTime(evening).endsWith(cycle === "h23" || cycle === "h24" ? " 21:05" : " 9:05 PM")).toBe(true);
  });
});

describe("openSupportPage", () => {
  it("opens the one support address, or answers why not", async () => {
    const opening = openSupportPage();
    expect(channel.sent()).toEqual([`open_support_url ${JSON.stringify({ url: SUPPORT_URL })}`]);
    channel.last().resolve(null);
    expect(await opening).toBeNull();

    const failing = openSupportPage();
    channel.last().reject("could not open support URL: No such file or directory");
    expect(await failing).toBe("could not open support URL: No such file or directory");
  });
});
