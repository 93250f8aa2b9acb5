import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { SetupSnapshot } from "../bridge/settings";
import { FakeChannel, settle } from "../testing/fake_channel";
import {
  checkSsh,
  failureOf,
  generateKey,
  keyActions,
  loadSetup,
  removeKey,
  resetSetup,
  selectKey,
  setupStore,
  showsSetupScreen,
  sshKeySummary,
} from "./setup_store";

let channel: FakeChannel;

beforeEach(() => {
  resetSetup();
  channel = new FakeChannel();
  (globalThis as { webkit?: unknown }).webkit = { messageHandlers: { quorvanta: channel } };
});

afterEach(() => {
  delete (globalThis as { webkit?: unknown }).webkit;
});

const APP_KEY = "/home/me/.ssh/quorvanta/github_ed25519";
const PUBLIC = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOr8Wb1kKq3Jc2X1uVd0aK4F9sJ1H3lX2m1Qy6n4R5tZ";

const snapshot = (change: Partial<SetupSnapshot> = {}): SetupSnapshot => ({
  firstRunEligible: false,
  gitPath: null,
  ghPath: null,
  sshConfigPresent: false,
  systemSshConfigured: false,
  githubSshKey: null,
  githubSshKeyIsAppOwned: false,
  githubPublicKey: null,
  githubAppOwnedSshKeyPath: null,
  ...change,
});

const NO_KEY = snapshot();
const APP_KEY_SELECTED = snapshot({
  githubSshKey: APP_KEY,
  githubSshKeyIsAppOwned: true,
  githubPublicKey: PUBLIC,
  githubAppOwnedSshKeyPath: APP_KEY,
});
const OWN_KEY_SELECTED = snapshot({
  githubSshKey: "/home/me/.ssh/id_ed25519",
  githubPublicKey: PUBLIC,
  githubAppOwnedSshKeyPath: APP_KEY,
});
const UNREADABLE_KEY = snapshot({ githubSshKey: "/home/me/.ssh/gone" });

describe("keyActions", () => {
  it.each([
    ["no key at all", NO_KEY, { generate: true, useAppKey: false, remove: false, copy: false, clear: false }],
    ["Quorvanta's key selected", APP_KEY_SELECTED, { generate: false, useAppKey: false, remove: true, copy: true, clear: true }],
    ["another key selected beside Quorvanta's", OWN_KEY_SELECTED, { generate: false, useAppKey: true, remove: true, copy: true, clear: true }],
    ["a selected key that cannot be read", UNREADABLE_KEY, { generate: true, useAppKey: false, remove: false, copy: false, clear: true }],
  ])("with %s", (_, shown, expected) => {
    expect(keyActions(shown, null, false)).toEqual({ ...expected, select: true, check: true });
  });

  it("offers nothing that changes the key while a change runs, and no second check while one runs", () => {
    expect(keyActions(OWN_KEY_SELECTED, "generate", false)).toEqual({
      generate: false,
      useAppKey: false,
      remove: false,
      copy: true,
      select: false,
      clear: false,
      check: false,
    });
    expect(keyActions(NO_KEY, null, true).check).toBe(false);
    expect(keyActions(null, null, false).generate).toBe(false);
  });
});

describe("sshKeySummary", () => {
  it.each([
    [NO_KEY, "No SSH set-up found: generate a key for Quorvanta or select one you have."],
    [snapshot({ systemSshConfigured: true }), "No key selected: Git uses your own SSH set-up."],
    [snapshot({ githubAppOwnedSshKeyPath: APP_KEY }), "Quorvanta's key exists but is not selected: Git uses your own SSH set-up."],
    [APP_KEY_SELECTED, "Quorvanta's own key is selected."],
    [OWN_KEY_SELECTED, "Your own key is selected."],
    [UNREADABLE_KEY, "The selected key can no longer be read: select it again or choose another."],
  ])("%#", (shown, summary) => {
    expect(sshKeySummary(shown)).toBe(summary);
  });
});

describe("the set-up screen", () => {
  it("shows on a first run only, until it is left", async () => {
    const loading = loadSetup();
    await settle();
    channel.last().resolve(snapshot({ firstRunEligible: true }));
    await loading;
    expect(showsSetupScreen(setupStore.get())).toBe(true);
    setupStore.set({ dismissed: true });
    expect(showsSetupScreen(setupStore.get())).toBe(false);
    expect(showsSetupScreen({ ...setupStore.get(), dismissed: false, snapshot: NO_KEY })).toBe(false);
  });

  it("is not waited for once the snapshot failed", async () => {
    const loading = loadSetup();
    await settle();
    channel.last().reject("Your home directory is unavailable");
    await loading;
    const state = setupStore.get();
    expect([state.loaded, showsSetupScreen(state), failureOf(state, "load")]).toEqual([
      true,
      false,
      "Your home directory is unavailable",
    ]);
  });
});

describe("key changes", () => {
  it("shows the snapshot a change answers over an older snapshot, runs one change at a time and forgets the last check", async () => {
    setupStore.set({ snapshot: NO_KEY, loaded: true, sshCheck: { authenticated: false, message: "old", systemIdentity: null } });
    const loading = loadSetup();
    const generating = generateKey();
    await settle();
    expect(await selectKey("/elsewhere")).toBe(false);
    expect(channel.sent()).toEqual(["query_setup {}", "generate_setup_ssh_key {}"]);
    expect(setupStore.get().running).toBe("generate");

    channel.calls[1].resolve(APP_KEY_SELECTED);
    expect(await generating).toBe(true);
    channel.calls[0].resolve(NO_KEY);
    await loading;
    const state = setupStore.get();
    expect(state.snapshot).toEqual(APP_KEY_SELECTED);
    expect(state.running).toBeNull();
    expect(state.sshCheck).toBeNull();
  });

  it("keeps the snapshot and names the failed change when a change is refused", async () => {
    setupStore.set({ snapshot: OWN_KEY_SELECTED, loaded: true });
    const removing = removeKey();
    await settle();
    channel.last().reject("The Quorvanta key files must be regular files");
    expect(await removing).toBe(false);
    const state = setupStore.get();
    expect(state.snapshot).toEqual(OWN_KEY_SELECTED);
    expect(failureOf(state, "generate", "select", "remove")).toBe("The Quorvanta key files must be regular files");
    expect(failureOf(state, "path:git")).toBeNull();
  });

  it("sends a selection as typed and shows the check's answer or its failure", async () => {
    setupStore.set({ snapshot: NO_KEY, loaded: true });
    const selecting = selectKey("  /home/me/.ssh/id_ed25519 ");
    await settle();
    expect(channel.sent()).toEqual(['select_setup_ssh_key {"path":"  /home/me/.ssh/id_ed25519 "}']);
    channel.last().resolve(OWN_KEY_SELECTED);
    await selecting;

    const checking = checkSsh();
    expect(setupStore.get().checking).toBe(true);
    await settle();
    channel.last().resolve({ authenticated: true, message: "GitHub SSH authentication works for Quorvanta.", systemIdentity: null });
    await checking;
    expect(setupStore.get().sshCheck?.authenticated).toBe(true);

    const failing = checkSsh();
    await settle();
    channel.last().reject("Git rewrites the GitHub SSH URL. Verify access using your existing Git configuration, or remove the rewrite before running this check.");
    await failing;
    expect(setupStore.get()).toMatchObject({ checking: false, sshCheck: null, checkError: expect.stringContaining("Git rewrites") });
  });
});
