// What the welcome screen shows: the recent repositories from the bootstrap
// answer, the current repository once one is open, and the last failure.

import { useSyncExternalStore } from "react";
import { commands, errorText, shell } from "./bridge";
import type { RecentRepository, RepositorySummary } from "./records";

export interface WelcomeState {
  loading: boolean;
  opening: boolean;
  current: RepositorySummary | null;
  recent: RecentRepository[];
  // Why the recent list could not be read, and why the last opening failed.
  bootstrapError: string | null;
  openError: string | null;
}

let state: WelcomeState = {
  loading: true,
  opening: false,
  current: null,
  recent: [],
  bootstrapError: null,
  openError: null,
};
const subscribers = new Set<() => void>();

function update(change: Partial<WelcomeState>) {
  state = { ...state, ...change };
  for (const notify of subscribers) notify();
}

function subscribe(notify: () => void) {
  subscribers.add(notify);
  return () => subscribers.delete(notify);
}

export function useWelcome(): WelcomeState {
  return useSyncExternalStore(subscribe, () => state);
}

export async function loadBootstrap() {
  update({ loading: true });
  try {
    const answer = await commands.bootstrapRepositoryState();
    if (answer.stale) return;
    update({
      loading: false,
      current: answer.value.currentRepository,
      recent: answer.value.recentRepositories,
      bootstrapError: null,
    });
  } catch (reason) {
    update({ loading: false, bootstrapError: errorText(reason) });
  }
}

export async function openRepository(path: string) {
  update({ opening: true });
  try {
    const answer = await commands.openRepository(path);
    update({
      opening: false,
      current: answer.currentRepository,
      recent: answer.recentRepositories,
      bootstrapError: null,
      openError: null,
    });
  } catch (reason) {
    update({ opening: false, openError: errorText(reason) });
  }
}

export async function chooseAndOpenRepository() {
  try {
    const path = await shell.chooseFolder("Open a repository");
    if (path !== null) await openRepository(path);
  } catch (reason) {
    update({ openError: errorText(reason) });
  }
}
