import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { appStore } from "../state/app_store";
import { FakeChannel, settle } from "../testing/fake_channel";
import { openOnGitHub } from "./hosting_text";

let channel: FakeChannel;

beforeEach(() => {
  channel = new FakeChannel();
  (globalThis as { webkit?: unknown }).webkit = { messageHandlers: { quorvanta: channel } };
});

afterEach(() => {
  delete (globalThis as { webkit?: unknown }).webkit;
});

describe("openOnGitHub", () => {
  it("opens through the hosting opener and shows its refusal", async () => {
    openOnGitHub("http://github.com/o/r/pull/1");
    await settle();
    expect(channel.sent()).toEqual(['open_hosting_url {"url":"http://github.com/o/r/pull/1"}']);
    channel.last().reject("unsupported hosting provider URL");
    await settle();
    expect(appStore.get().notice).toBe("unsupported hosting provider URL");
  });
});
