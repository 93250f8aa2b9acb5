import { beforeEach, describe, expect, it } from "vitest";
import { appStore, noticeOf } from "../state/app_store";
import { FakeChannel, useFakeChannel, settle } from "../testing/fake_channel";
import { openOnGitHub } from "./hosting_text";

const channelNow = useFakeChannel();
let channel: FakeChannel;

beforeEach(() => {
  channel = channelNow();
});

describe("openOnGitHub", () => {
  it("opens through the hosting opener and shows its refusal", async () => {
    openOnGitHub("http://github.com/o/r/pull/1");
    await settle();
    expect(channel.sent()).toEqual(['open_hosting_url {"url":"http://github.com/o/r/pull/1"}']);
    channel.last().reject("unsupported hosting provider URL");
    await settle();
    expect(noticeOf(appStore.get(), null)?.text).toBe("unsupported hosting provider URL");
  });
});
