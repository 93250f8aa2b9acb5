// The application settings the interface keeps: the diagnostics switch (the
// native side is told at start and on every change) and the editor or IDE.

import { ideCommands } from "../bridge/desktop";
import { errorText } from "../bridge/invoke";
import { diagnosticsCommands } from "../bridge/settings";
import type { IdeApplication } from "../records";
import { store, stored } from "./local_storage";
import { Store, useStore } from "./store";

export interface SettingsState {
  diagnostics: boolean;
  // Diagnostics stay on whatever the switch says: the program was started with -v.
  diagnosticsForced: boolean;
  logPath: string | null;
  idePath: string;
  ides: IdeApplication[];
  error: string | null;
}

const DIAGNOSTICS_KEY = "quorvanta.diagnostics";
const IDE_KEY = "quorvanta.idePath";

export const settingsStore = new Store<SettingsState>({
  diagnostics: stored(DIAGNOSTICS_KEY) === "true",
  diagnosticsForced: false,
  logPath: null,
  idePath: stored(IDE_KEY) ?? "",
  ides: [],
  error: null,
});

export const useSettings = () => useStore(settingsStore);

export async function applyDiagnostics(enabled: boolean): Promise<void> {
  settingsStore.set({ diagnostics: enabled });
  store(DIAGNOSTICS_KEY, String(enabled));
  try {
    const forced = await diagnosticsCommands.configureAppDiagnostics(enabled);
    const logPath = await diagnosticsCommands.appDiagnosticsLogPath();
    settingsStore.set({ diagnosticsForced: forced, logPath, error: null });
  } catch (reason) {
    settingsStore.set({ error: errorText(reason) });
  }
}

export async function openDiagnosticsLog(): Promise<void> {
  try {
    await diagnosticsCommands.openAppDiagnosticsLog();
  } catch (reason) {
    settingsStore.set({ error: errorText(reason) });
  }
}

export async function loadIdes(): Promise<void> {
  try {
    const configured = settingsStore.get().idePath.trim();
    const ides = await ideCommands.listInstalledIdeApplications(configured === "" ? null : configured);
    settingsStore.set({ ides, error: null });
  } catch (reason) {
    settingsStore.set({ error: errorText(reason) });
  }
}

export function chooseIde(idePath: string): void {
  settingsStore.set({ idePath });
  store(IDE_KEY, idePath);
}

export const configuredIde = () => {
  const path = settingsStore.get().idePath.trim();
  return path === "" ? null : path;
};
