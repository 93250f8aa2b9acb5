// What each repository's changing commands wait for, as the window says it:
// "Waiting for the fetch to finish…" while a command asked for waits behind
// another of its repository (repository_lanes.ts).

import { bridge } from "../bridge/invoke";
import { waitedFor, type Waiting } from "../bridge/repository_lanes";
import { Store } from "./store";

// The commands waiting now, by repository path, oldest first.
const waitingNow = new Map<string, Waiting[]>();

export const waitingStore = new Store<{ said: Record<string, string> }>({ said: {} });

function show(): void {
  const said: Record<string, string> = {};
  for (const [path, waiting] of waitingNow) said[path] = `Waiting for ${waitedFor(waiting[0].behind ?? "")} to finish…`;
  waitingStore.set({ said });
}

export function followWaiting(waiting: Waiting): void {
  for (const path of waiting.paths) {
    const before = waitingNow.get(path) ?? [];
    // A command that stops waiting: the oldest waiting entry of its name.
    const done = waiting.behind === null ? before.findIndex((entry) => entry.command === waiting.command) : -1;
    const now = waiting.behind === null ? before.filter((_, index) => index !== done) : [...before, waiting];
    if (now.length === 0) waitingNow.delete(path);
    else waitingNow.set(path, now);
  }
  show();
}

bridge.onWaiting(followWaiting);
