// The set-up snapshot shown by the first-run set-up screen and by the Tools
// and SSH settings: the configured Git and `gh` paths and the GitHub SSH key,
// the key actions and the SSH check. The native side serialises the key
// commands; the page runs one set-up change at a time and shows the snapshot
// each change answers.

import { errorText, forget } from "../bridge/invoke";
import { setup, type SetupSnapshot, type SetupTool, type SshCheck } from "../bridge/settings";
import { Store, useStore } from "../state/store";

export type KeyAction = "generate" | "select" | "remove";
export type SetupChange = KeyAction | `path:${SetupTool}`;

// What failed: the snapshot, a change, or copying the public key.
export interface SetupFailure {
  of: SetupChange | "load" | "copy";
  message: string;
}

export interface SetupState {
  snapshot: SetupSnapshot | null;
  // The first snapshot has answered, or failed.
  loaded: boolean;
  // The set-up change running now, if any.
  running: SetupChange | null;
  failure: SetupFailure | null;
  checking: boolean;
  sshCheck: SshCheck | null;
  checkError: string | null;
  copied: boolean;
  // The first-run set-up screen was left for this run.
  dismissed: boolean;
}

const initial: SetupState = {
  snapshot: null,
  loaded: false,
  running: null,
  failure: null,
  checking: false,
  sshCheck: null,
  checkError: null,
  copied: false,
  dismissed: false,
};

export const setupStore = new Store<SetupState>(initial);
export const useSetup = () => useStore(setupStore);

// The set-up screen takes the start screen's place on a first run until it is left.
export const showsSetupScreen = (state: SetupState) => state.snapshot?.firstRunEligible === true && !state.dismissed;

// Whether the start screen has to wait for the first snapshot to know.
export const setupPending = (state: SetupState) => !state.loaded;

export const leaveSetupScreen = () => setupStore.set({ dismissed: true });

export interface KeyActions {
  // Create Quorvanta's own key: only while none of its files exist.
  generate: boolean;
  // Select Quorvanta's existing key, which is not the selected one.
  useAppKey: boolean;
  // Delete Quorvanta's key files.
  remove: boolean;
  copy: boolean;
  select: boolean;
  // Clear the selection: Git then uses the user's own SSH set-up.
  clear: boolean;
  check: boolean;
}

// What the SSH key section offers for a snapshot while nothing (or `running`) runs.
export function keyActions(snapshot: SetupSnapshot | null, running: SetupChange | null, checking: boolean): KeyActions {
  const idle = snapshot !== null && running === null;
  const appKey = snapshot?.githubAppOwnedSshKeyPath ?? null;
  return {
    generate: idle && appKey === null,
    useAppKey: idle && appKey !== null && !snapshot.githubSshKeyIsAppOwned,
    remove: idle && appKey !== null,
    copy: snapshot?.githubPublicKey != null,
    select: idle,
    clear: idle && snapshot.githubSshKey !== null,
    check: idle && !checking,
  };
}

// One sentence on which key Git uses for GitHub.
export function sshKeySummary(snapshot: SetupSnapshot): string {
  if (snapshot.githubSshKey === null) {
    if (snapshot.githubAppOwnedSshKeyPath !== null) {
      return "Quorvanta's key exists but is not selected: Git uses your own SSH set-up.";
    }
    return snapshot.systemSshConfigured
      ? "No key selected: Git uses your own SSH set-up."
      : "No SSH set-up found: generate a key for Quorvanta or select one you have.";
  }
  if (snapshot.githubPublicKey === null) {
    return "The selected key can no longer be read: select it again or choose another.";
  }
  return snapshot.githubSshKeyIsAppOwned ? "Quorvanta's own key is selected." : "Your own key is selected.";
}

const SNAPSHOT_SLOT = "setup-snapshot";

export async function loadSetup(): Promise<void> {
  try {
    const answer = await setup.query(SNAPSHOT_SLOT);
    if (!answer.stale) setupStore.set({ snapshot: answer.value, loaded: true, failure: null });
  } catch (reason) {
    setupStore.set({ loaded: true, failure: { of: "load", message: errorText(reason) } });
  }
}

// Runs one set-up change and shows the snapshot it answers; false when it failed.
async function change(running: SetupChange, work: () => Promise<SetupSnapshot>): Promise<boolean> {
  if (setupStore.get().running !== null) return false;
  forget(SNAPSHOT_SLOT); // a snapshot asked for before the change is older than its answer
  setupStore.set({ running, failure: null, copied: false });
  try {
    const snapshot = await work();
    // A key change makes the last check's answer out of date.
    const keyChanged = !running.startsWith("path:");
    setupStore.set({
      snapshot,
      loaded: true,
      running: null,
      ...(keyChanged ? { sshCheck: null, checkError: null } : {}),
    });
    return true;
  } catch (reason) {
    setupStore.set({ running: null, failure: { of: running, message: errorText(reason) } });
    return false;
  }
}

export const setToolPath = (tool: SetupTool, path: string) => change(`path:${tool}`, () => setup.setToolPath(tool, path));
export const generateKey = () => change("generate", setup.generateKey);
export const selectKey = (path: string) => change("select", () => setup.selectKey(path));
export const removeKey = () => change("remove", setup.removeKey);

export async function checkSsh(): Promise<void> {
  if (setupStore.get().checking) return;
  setupStore.set({ checking: true, sshCheck: null, checkError: null });
  try {
    setupStore.set({ checking: false, sshCheck: await setup.checkSsh() });
  } catch (reason) {
    setupStore.set({ checking: false, checkError: errorText(reason) });
  }
}

// The failure message of `of`, if that is what failed last.
export const failureOf = (state: SetupState, ...of: SetupFailure["of"][]) =>
  state.failure !== null && of.includes(state.failure.of) ? state.failure.message : null;

export async function copyPublicKey(): Promise<void> {
  const key = setupStore.get().snapshot?.githubPublicKey;
  if (!key) return;
  try {
    if (!navigator.clipboard) throw new Error("The clipboard is not available here: select the key and copy it.");
    await navigator.clipboard.writeText(key);
    setupStore.set({ copied: true });
  } catch (reason) {
    setupStore.set({ failure: { of: "copy", message: errorText(reason) } });
  }
}

// For tests: back to the state before the first snapshot.
export function resetSetup(): void {
  forget(SNAPSHOT_SLOT);
  setupStore.set(initial);
}
