import { beforeEach, describe, expect, it } from "vitest";
import type { ReadBackendStatus } from "../bridge/settings";
import { FakeChannel, useFakeChannel, settle } from "../testing/fake_channel";
import { readBackendReason, ReadBackendStore } from "./read_backend_store";

const channelNow = useFakeChannel();
let channel: FakeChannel;

beforeEach(() => {
  channel = channelNow();
});

const status = (change: Partial<ReadBackendStatus> = {}): ReadBackendStatus => ({
  libraryAvailable: true,
  forceGitCli: false,
  backend: "libgit2",
  environmentOverride: false,
  customGitOverride: false,
  ...change,
});

describe("readBackendReason", () => {
  it.each([
    ["the library", status(), "built-in library (libgit2)"],
    ["a Git of the user's own, even when also forced", status({ backend: "cli", forceGitCli: true, customGitOverride: true }), "a Git program of your own"],
    ["the setting", status({ backend: "cli", forceGitCli: true, environmentOverride: true }), "as chosen here"],
    ["the environment", status({ backend: "cli", environmentOverride: true }), "QUORVANTA_READ_BACKEND"],
  ])("names %s", (_what, given, words) => {
    expect(readBackendReason(given)).toContain(words);
  });
});

describe("ReadBackendStore", () => {
  it("forces the command line and shows the status the change answers, or the refusal", async () => {
    const store = new ReadBackendStore();
    const forcing = store.forceGitCli(true);
    expect(channel.sent()).toEqual(['configure_git_read_backend {"forceGitCli":true}']);
    channel.last().resolve(status({ backend: "cli", forceGitCli: true }));
    await forcing;
    expect(store.get()).toMatchObject({ status: { backend: "cli", forceGitCli: true }, saving: false, error: null });

    const refused = store.forceGitCli(false);
    await settle();
    channel.last().reject("could not save onboarding.json: disk full");
    await refused;
    expect(store.get()).toMatchObject({ status: { forceGitCli: true }, error: "could not save onboarding.json: disk full" });
  });
});
