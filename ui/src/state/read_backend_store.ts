// Which reader answers read-only questions about repositories — the built-in
// library or the Git command line — and why; the user can force the command
// line.

import { errorText } from "../bridge/invoke";
import { readBackend, type ReadBackendStatus } from "../bridge/settings";
import { Store } from "./store";

export interface ReadBackendState {
  status: ReadBackendStatus | null;
  saving: boolean;
  error: string | null;
}

// The reason, in the order the choice is made: a Git of the user's own
// always reads through the command line, then the setting, then the
// environment variable.
export function readBackendReason(status: ReadBackendStatus): string {
  if (status.backend === "libgit2") {
    return "Reads go through the built-in library (libgit2); whatever it cannot answer exactly as Git would is read through the Git command line.";
  }
  if (status.customGitOverride) {
    return "Reads go through the Git command line because a Git program of your own is configured (or QUORVANTA_GIT is set).";
  }
  if (status.forceGitCli) return "Reads go through the Git command line, as chosen here.";
  if (status.environmentOverride) return "Reads go through the Git command line because QUORVANTA_READ_BACKEND asks for it.";
  return "Reads go through the Git command line.";
}

export class ReadBackendStore extends Store<ReadBackendState> {
  constructor() {
    super({ status: null, saving: false, error: null });
  }

  async load(): Promise<void> {
    try {
      this.set({ status: await readBackend.query(), error: null });
    } catch (reason) {
      this.set({ error: errorText(reason) });
    }
  }

  async forceGitCli(force: boolean): Promise<void> {
    this.set({ saving: true, error: null });
    try {
      this.set({ status: await readBackend.configure(force), saving: false });
    } catch (reason) {
      this.set({ saving: false, error: errorText(reason) });
    }
  }
}

export const readBackendStore = new ReadBackendStore();
