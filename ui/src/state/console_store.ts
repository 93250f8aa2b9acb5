// The console's view of the Git operation log of the active repository,
// read again while the console is open so that a run's output appears as Git
// writes it.

import { errorText } from "../bridge/invoke";
import { operationLogCommands } from "../bridge/operation_log";
import type { GitOperationLogEntry } from "../records";
import { Store } from "./store";

export interface ConsoleState {
  path: string | null;
  entries: GitOperationLogEntry[];
  error: string | null;
}

// While a run is in progress the log is read every half second; otherwise
// every few seconds, to notice a run that starts.
const POLL_MS = 500;
const IDLE_POLL_MS = 3000;

export const consoleStore = new Store<ConsoleState>({ path: null, entries: [], error: null });

let timer: ReturnType<typeof setTimeout> | undefined;
let watching = false;

export function runInProgress(entries: GitOperationLogEntry[]): boolean {
  return entries.some((entry) => !entry.completed);
}

async function refresh(path: string): Promise<void> {
  clearTimeout(timer);
  try {
    const entries = await operationLogCommands.queryGitOperationLog(path);
    if (consoleStore.get().path !== path) return;
    consoleStore.set({ entries, error: null });
  } catch (reason) {
    if (consoleStore.get().path !== path) return;
    consoleStore.set({ error: errorText(reason) });
  }
  if (watching && consoleStore.get().path === path) {
    const delay = runInProgress(consoleStore.get().entries) ? POLL_MS : IDLE_POLL_MS;
    timer = setTimeout(() => void refresh(path), delay);
  }
}

// Shows the log of `path` (null: none) while the console is open.
export function watchConsole(path: string | null, open: boolean): void {
  watching = open;
  clearTimeout(timer);
  if (consoleStore.get().path !== path) consoleStore.set({ path, entries: [], error: null });
  if (open && path !== null) void refresh(path);
}

// The text a cancelled run's entry starts with: the user stopped it, so it
// is no failure.
const CANCELLED = "Git operation cancelled.";

// How an entry's run ended, as the console labels it.
export function entryState(entry: GitOperationLogEntry): { text: string; tone: "running" | "ok" | "cancelled" | "failed" } {
  if (!entry.completed) return { text: "running", tone: "running" };
  if (entry.succeeded) return { text: "done", tone: "ok" };
  return entry.output.startsWith(CANCELLED) ? { text: "cancelled", tone: "cancelled" } : { text: "failed", tone: "failed" };
}

export async function cancelOperation(entry: GitOperationLogEntry): Promise<void> {
  try {
    await operationLogCommands.cancelGitOperation(entry.repositoryPath, entry.id);
  } catch (reason) {
    consoleStore.set({ error: errorText(reason) });
  }
  const path = consoleStore.get().path;
  if (path !== null) void refresh(path);
}

export async function clearLog(): Promise<void> {
  const path = consoleStore.get().path;
  if (path === null) return;
  try {
    await operationLogCommands.clearGitOperationLog(path);
    consoleStore.set({ entries: [], error: null });
  } catch (reason) {
    consoleStore.set({ error: errorText(reason) });
  }
}
