// The About dialog: opened by the application menu's "About" item (the
// native "show-about" event), it reads the running version and offers the
// maker's support page.

import { shell } from "../bridge/desktop";
import { errorText } from "../bridge/invoke";
import { openSupportPage } from "./desktop_store";
import { Store } from "./store";

export interface AboutState {
  open: boolean;
  version: string | null;
  error: string | null;
}

export const aboutStore = new Store<AboutState>({ open: false, version: null, error: null });

export async function showAbout(): Promise<void> {
  aboutStore.set({ open: true, error: null });
  try {
    aboutStore.set({ version: (await shell.updaterState()).currentVersion });
  } catch (reason) {
    aboutStore.set({ error: errorText(reason) });
  }
}

export const closeAbout = () => aboutStore.set({ open: false });

// The support link: opens the support page in the browser, or shows why not.
export async function openSupport(): Promise<void> {
  const failure = await openSupportPage();
  if (failure !== null) aboutStore.set({ error: failure });
}
