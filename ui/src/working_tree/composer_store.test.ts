import { beforeEach, describe, expect, it, vi } from "vitest";
import type { RepositorySummary } from "../records";
import { FakeChannel, useFakeChannel } from "../testing/fake_channel";
import { ComposerStore } from "./composer_store";
import { WorkingTreeStore } from "./working_tree_store";

let channel: FakeChannel;
const currentChannel = useFakeChannel();
beforeEach(() => {
  channel = currentChannel();
});

const composer = () => new ComposerStore(new WorkingTreeStore("/r", { summary: vi.fn(), changed: vi.fn(), recorded: vi.fn() }));

const answerHead = (subject: string, body: string) => {
  expect(channel.last().name).toBe("query_commit_details");
  expect(channel.last().args).toMatchObject({ path: "/r", commit: "HEAD", parent: null });
  channel.answerLast({ contractVersion: 1, commit: { subject, body } });
};

describe("amend", () => {
  it("loads the message of the commit it replaces and lets it be committed", async () => {
    const store = composer();
    expect(store.canCommit()).toBe(false);
    const loading = store.setAmend(true);
    answerHead("Fix the parser", "It read one byte too far.");
    await loading;
    expect(store.get()).toMatchObject({ amend: true, title: "Fix the parser", description: "It read one byte too far." });
    expect(store.canCommit()).toBe(true);
  });

  it("keeps a message typed before or while the old one loads", async () => {
    const typed = composer();
    typed.set({ title: "My own words" });
    await typed.setAmend(true);
    expect(channel.calls).toEqual([]);
    expect(typed.get().title).toBe("My own words");

    const racing = composer();
    const loading = racing.setAmend(true);
    racing.set({ title: "Typed meanwhile" });
    answerHead("Old", "");
    await loading;
    expect(racing.get().title).toBe("Typed meanwhile");
  });

  it("takes the loaded message back when turned off unchanged, and keeps an edited one", async () => {
    const store = composer();
    const loading = store.setAmend(true);
    answerHead("Old subject", "Old body");
    await loading;
    await store.setAmend(false);
    expect(store.get()).toMatchObject({ amend: false, title: "", description: "" });

    const again = store.setAmend(true);
    answerHead("Old subject", "Old body");
    await again;
    store.set({ title: "Old subject, reworded" });
    await store.setAmend(false);
    expect(store.get().title).toBe("Old subject, reworded");
  });
});

describe("the note of the last commit", () => {
  const summary = (commit: string) => ({ head: { kind: "branch", name: "main", commit } }) as RepositorySummary;

  it("stays while HEAD is that commit and goes once HEAD moves", () => {
    const store = composer();
    store.set({ committed: { commit: "c1", output: "" } });
    store.headMoved(summary("c1"));
    expect(store.get().committed).not.toBeNull();
    store.headMoved(summary("m2"));
    expect(store.get().committed).toBeNull();
  });
});
