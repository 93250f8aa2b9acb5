// The update check and install as the update dialog shows them, and the
// settings of the other messages to the maker's service (usage pings, off
// until the user turns them on, and feedback). The native side contacts
// nothing that is not configured.

import { shell } from "../bridge/desktop";
import { errorText } from "../bridge/invoke";
import type { UpdateCheckAnswer, UpdateCheckSource, UpdaterState } from "../records";
import { Store, useStore } from "./store";

export type UpdatePhase = "checking" | "answered" | "installing" | "installed";

export interface UpdateDialogState {
  open: boolean;
  phase: UpdatePhase;
  answer: UpdateCheckAnswer | null;
  installedVersion: string | null;
  error: string | null;
}

export const updateStore = new Store<UpdateDialogState>({
  open: false,
  phase: "checking",
  answer: null,
  installedVersion: null,
  error: null,
});

export const useUpdates = () => useStore(updateStore);

// The sentence the dialog shows for a check's answer.
export function updateMessage(answer: UpdateCheckAnswer): string {
  switch (answer.status) {
    case "notConfigured":
      return "Updates are not configured for this installation.";
    case "current":
      return `Quorvanta ${answer.currentVersion} is up to date.`;
    case "available":
      return `Quorvanta ${answer.version ?? "?"} is available (this is ${answer.currentVersion}).`;
    case "failed":
      return `The update check failed: ${answer.reason ?? "no reason was given"}`;
  }
}

export async function checkForUpdates(source: UpdateCheckSource = "manual"): Promise<void> {
  if (updateStore.get().open && updateStore.get().phase === "installing") return;
  updateStore.set({ open: true, phase: "checking", answer: null, installedVersion: null, error: null });
  try {
    const answer = await shell.checkForUpdates(source);
    updateStore.set({ phase: "answered", answer });
  } catch (reason) {
    updateStore.set({ phase: "answered", error: errorText(reason) });
  }
}

export async function installUpdate(): Promise<void> {
  updateStore.set({ phase: "installing", error: null });
  try {
    const installed = await shell.installUpdate();
    updateStore.set({ phase: "installed", installedVersion: installed.version });
  } catch (reason) {
    updateStore.set({ phase: "answered", error: errorText(reason) });
  }
}

export async function relaunchAfterUpdate(): Promise<void> {
  try {
    await shell.relaunch();
  } catch (reason) {
    updateStore.set({ error: errorText(reason) });
  }
}

export function closeUpdates(): void {
  if (updateStore.get().phase === "installing") return;
  updateStore.set({ open: false });
}

// Usage pings and feedback, for the settings dialog.
export interface OutboundState {
  service: UpdaterState | null;
  feedbackSent: boolean;
  error: string | null;
}

export const outboundStore = new Store<OutboundState>({ service: null, feedbackSent: false, error: null });
export const useOutbound = () => useStore(outboundStore);

export async function loadOutbound(): Promise<UpdaterState | null> {
  try {
    const service = await shell.updaterState();
    outboundStore.set({ service, error: null });
    return service;
  } catch (reason) {
    outboundStore.set({ error: errorText(reason) });
    return null;
  }
}

// At start: one ping, only when the user has turned pings on.
export async function pingAtStart(): Promise<void> {
  const service = await loadOutbound();
  if (!service?.serviceConfigured || !service.usagePings) return;
  try {
    await shell.usagePing("app_start");
  } catch {
    // A ping that does not arrive is not the user's concern.
  }
}

export async function chooseUsagePings(enabled: boolean): Promise<void> {
  try {
    await shell.setUsagePings(enabled);
    await loadOutbound();
  } catch (reason) {
    outboundStore.set({ error: errorText(reason) });
  }
}

export async function sendFeedback(message: string): Promise<boolean> {
  outboundStore.set({ feedbackSent: false, error: null });
  try {
    await shell.sendFeedback(message);
    outboundStore.set({ feedbackSent: true });
    return true;
  } catch (reason) {
    outboundStore.set({ error: errorText(reason) });
    return false;
  }
}
