// The open repository tabs, the active one, the recent list of the welcome
// screen and a running clone. Every change of the tabs is saved as the
// session, which the next start restores.

import { shell } from "../bridge/desktop";
import { errorText } from "../bridge/invoke";
import { operationLogCommands } from "../bridge/operation_log";
import { repositoryCommands } from "../bridge/repositories";
import type { GitOperationLogEntry, OpenRepositoryPayload, RecentRepository, RepositorySummary } from "../records";
import { Store, useStore } from "./store";

export interface CloneState {
  url: string;
  parent: string;
  directoryName: string;
  running: boolean;
  // The clone's entry in the Git operation log, with its live output.
  entry: GitOperationLogEntry | null;
  error: string | null;
}

export interface Notice {
  text: string;
  // The stash the notice names (repository and stash commit): the notice is
  // withdrawn once that stash is no longer listed.
  stash: { path: string; commit: string } | null;
  // A note says what an action did; an alert, what went wrong or needs care.
  kind: "note" | "alert";
}

export interface AppState {
  loading: boolean;
  bootstrapError: string | null;
  tabs: RepositorySummary[];
  activePath: string | null;
  // The welcome screen is shown over the tabs ("+" tab).
  welcomeOpen: boolean;
  recent: RecentRepository[];
  opening: boolean;
  openError: string | null;
  clone: CloneState | null;
  consoleOpen: boolean;
  settingsOpen: boolean;
  // What the last action of each repository said, or its failure in Git's
  // words, by repository path ("" for what belongs to none); replaced by the
  // repository's next action's. A repository's notice shows under its tab only.
  notices: Record<string, Notice>;
  // Counts the notices shown, so an action can tell whether one was shown
  // while it ran (see showActionNotice).
  noticeSerial: number;
}

export const appStore = new Store<AppState>({
  loading: true,
  bootstrapError: null,
  tabs: [],
  activePath: null,
  welcomeOpen: false,
  recent: [],
  opening: false,
  openError: null,
  clone: null,
  consoleOpen: false,
  settingsOpen: false,
  notices: {},
  noticeSerial: 0,
});

export const useApp = () => useStore(appStore);

export function activeRepository(state: AppState): RepositorySummary | null {
  return state.tabs.find((tab) => tab.path === state.activePath) ?? null;
}

let sessionError: string | null = null;
export const lastSessionError = () => sessionError;

async function saveSession() {
  const { tabs, activePath } = appStore.get();
  try {
    await repositoryCommands.saveRepositorySession(
      tabs.map((tab) => tab.path),
      activePath,
    );
    sessionError = null;
  } catch (reason) {
    sessionError = errorText(reason);
  }
}

export async function loadBootstrap() {
  appStore.set({ loading: true });
  try {
    const answer = await repositoryCommands.bootstrapRepositoryState();
    if (answer.stale) return;
    const payload = answer.value;
    appStore.set({
      loading: false,
      tabs: payload.openRepositories,
      activePath: payload.currentRepository?.path ?? payload.openRepositories[0]?.path ?? null,
      recent: payload.recentRepositories,
      bootstrapError: null,
    });
  } catch (reason) {
    appStore.set({ loading: false, bootstrapError: errorText(reason) });
  }
}

function showOpened(repository: RepositorySummary, recent: RecentRepository[], notices: string[] = []) {
  const tabs = appStore.get().tabs;
  const known = tabs.some((tab) => tab.path === repository.path);
  appStore.set({
    opening: false,
    openError: null,
    welcomeOpen: false,
    tabs: known
      ? tabs.map((tab) => (tab.path === repository.path ? repository : tab))
      : [...tabs, repository],
    activePath: repository.path,
    recent,
  });
  if (notices.length > 0) showNotice(notices.join("\n"), null, "note", repository.path);
}

export async function openRepository(path: string) {
  appStore.set({ opening: true, openError: null });
  try {
    const answer = await repositoryCommands.openRepository(path);
    showOpened(answer.currentRepository, answer.recentRepositories, answer.notices);
    await saveSession();
  } catch (reason) {
    appStore.set({ opening: false, openError: errorText(reason) });
  }
}

// Shows a repository that a command opened (a new worktree, say) as the
// current tab, and keeps it in the session.
export async function showOpenedRepository(payload: OpenRepositoryPayload) {
  showOpened(payload.currentRepository, payload.recentRepositories, payload.notices);
  await saveSession();
}

export async function chooseAndOpenRepository() {
  try {
    const path = await shell.chooseFolder("Open a repository");
    if (path !== null) await openRepository(path);
  } catch (reason) {
    appStore.set({ openError: errorText(reason) });
  }
}

export async function chooseAndInitializeRepository() {
  try {
    const path = await shell.chooseFolder("Initialise a repository in a folder");
    if (path === null) return;
    appStore.set({ opening: true, openError: null });
    const answer = await repositoryCommands.initializeRepository(path);
    showOpened(answer.currentRepository, answer.recentRepositories);
    await saveSession();
  } catch (reason) {
    appStore.set({ opening: false, openError: errorText(reason) });
  }
}

export async function removeRecent(path: string) {
  try {
    const recent = await repositoryCommands.removeRecentRepository(path);
    appStore.set({ recent, openError: null });
  } catch (reason) {
    appStore.set({ openError: errorText(reason) });
  }
}

export function activateTab(path: string) {
  appStore.set({ activePath: path, welcomeOpen: false });
  void saveSession();
}

export function closeTab(path: string) {
  const { tabs, activePath } = appStore.get();
  const at = tabs.findIndex((tab) => tab.path === path);
  if (at < 0) return;
  const remaining = tabs.filter((tab) => tab.path !== path);
  const nextActive =
    activePath === path ? (remaining[Math.min(at, remaining.length - 1)]?.path ?? null) : activePath;
  appStore.set({ tabs: remaining, activePath: nextActive });
  void saveSession();
}

// Keeps a tab's summary current with the one a later answer carried.
export function refreshSummary(repository: RepositorySummary) {
  const tabs = appStore.get().tabs;
  const at = tabs.findIndex((tab) => tab.path === repository.path);
  if (at < 0 || JSON.stringify(tabs[at]) === JSON.stringify(repository)) return;
  appStore.set({ tabs: tabs.map((tab, index) => (index === at ? repository : tab)) });
}

export const showWelcome = (open: boolean) => appStore.set({ welcomeOpen: open });
export const toggleConsole = () => appStore.set({ consoleOpen: !appStore.get().consoleOpen });
export const showConsole = () => appStore.set({ consoleOpen: true });
export const showSettings = (open: boolean) => appStore.set({ settingsOpen: open });

// The folder a clone creates: where its run is logged and can be cancelled.
export function cloneDestination(parent: string, directoryName: string): string {
  const name = directoryName.trim().replace(/\/+$/, "");
  return `${parent.replace(/\/+$/, "")}/${name}`;
}

const CLONE_POLL_MS = 250;

export async function cloneRepository(url: string, parent: string, directoryName: string) {
  const clone: CloneState = { url, parent, directoryName, running: true, entry: null, error: null };
  appStore.set({ clone });
  const destination = cloneDestination(parent, directoryName);
  const update = (change: Partial<CloneState>) => {
    const current = appStore.get().clone;
    if (current) appStore.set({ clone: { ...current, ...change } });
  };
  let polling = true;
  const poll = async () => {
    while (polling) {
      try {
        const entries = await operationLogCommands.queryGitOperationLog(destination);
        const entry = entries.at(-1) ?? null;
        if (entry && polling) update({ entry });
      } catch {
        // The log is only the progress display; the clone's own answer counts.
      }
      await new Promise((resolve) => setTimeout(resolve, CLONE_POLL_MS));
    }
  };
  void poll();
  try {
    const result = await repositoryCommands.cloneRepository(url, parent, directoryName);
    polling = false;
    update({ running: false });
    appStore.set({ clone: null });
    await openRepository(result.repository.path);
  } catch (reason) {
    polling = false;
    update({ running: false, error: errorText(reason) });
  }
}

export async function cancelClone() {
  const clone = appStore.get().clone;
  if (!clone?.running) return;
  try {
    await repositoryCommands.cancelCloneRepository(clone.parent, clone.directoryName);
  } catch (reason) {
    appStore.set({ clone: { ...clone, error: errorText(reason) } });
  }
}

export const dismissClone = () => appStore.set({ clone: null });

// The notice of the repository at `path`, else the one that belongs to none.
export const noticeOf = (state: AppState, path: string | null): Notice | null =>
  (path !== null ? state.notices[path] : undefined) ?? state.notices[""] ?? null;

// Shows (or, with null, withdraws) the notice of the repository at `path`:
// by default the repository whose tab is shown, which is where the user acted.
export const showNotice = (
  notice: string | null,
  stash: { path: string; commit: string } | null = null,
  kind: "note" | "alert" = "alert",
  path: string = appStore.get().activePath ?? "",
) => {
  const { [path]: _replaced, ...others } = appStore.get().notices;
  appStore.set({
    notices: notice === null ? others : { ...others, [path]: { text: notice, stash, kind } },
    noticeSerial: appStore.get().noticeSerial + 1,
  });
};

// Where notices stand now; handed to showActionNotice by an action that starts.
export const noticeMark = () => appStore.get().noticeSerial;

// An action's own words replace the notice. An action with nothing to say
// withdraws only what was shown before it started (`since`, a noticeMark):
// a notice shown while it ran is newer than the action. With `since` null
// the action was not the user's (an automatic fetch): it withdraws nothing.
export function showActionNotice(
  since: number | null,
  notice: string | null,
  stash: { path: string; commit: string } | null,
  kind: "note" | "alert",
  path: string,
): void {
  if (notice === null && (since === null || since !== noticeMark())) return;
  showNotice(notice, stash, kind, path);
}

// Called with a repository's stash list whenever it was read: a notice about
// one of its stashes that the list no longer holds is withdrawn.
export function recheckStashNotice(path: string, listed: string[]): void {
  const stash = appStore.get().notices[path]?.stash ?? null;
  if (stash !== null && !listed.includes(stash.commit)) showNotice(null, null, "alert", path);
}

// Runs a desktop action; its failure becomes the notice.
export async function act(action: () => Promise<unknown>): Promise<void> {
  try {
    await action();
  } catch (reason) {
    showNotice(errorText(reason));
  }
}

// Focus requests from the keyboard and the menu.
export const focusRequests = new Store<{ filter: number; search: number; worktrees: number }>({
  filter: 0,
  search: 0,
  worktrees: 0,
});
export const requestFocus = (target: "filter" | "search" | "worktrees") =>
  focusRequests.set({ [target]: focusRequests.get()[target] + 1 });
