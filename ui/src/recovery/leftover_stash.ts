// Local changes a rebase or squash set aside in an auto-stash stay there when
// the paused operation is finished or aborted outside the program (in a
// terminal, say), and every later rebase or squash is refused until they are
// back. Each time a repository is seen outside any Git operation — when it
// opens, and when its state returns to clean — the leftover is restored, and
// the window says which auto-stash came back.

import { errorText } from "../bridge/invoke";
import { recoveryCommands } from "../bridge/recovery";
import { stashCommands } from "../bridge/stashes";
import type { StashEntry } from "../action_records";
import type { RepositoryState } from "../records";
import { Store } from "../state/store";

const AUTO_STASH = "Quorvanta auto-stash before ";

export interface LeftoverStashState {
  // What was restored, as the banner says it; null when nothing was.
  restored: string | null;
  error: string | null;
}

const autoStashes = (entries: StashEntry[]) => entries.filter((entry) => entry.message.includes(AUTO_STASH));

// The sentence for the auto-stashes that were listed before the restore and
// are gone after it.
export function restoredSentence(before: StashEntry[], after: StashEntry[]): string | null {
  const left = new Set(after.map((entry) => entry.commit));
  const gone = autoStashes(before).filter((entry) => !left.has(entry.commit));
  if (gone.length === 0) return null;
  const named = gone.map((entry) => {
    const action = entry.message.slice(entry.message.indexOf(AUTO_STASH) + AUTO_STASH.length).trim();
    return `the local changes set aside before the ${action} (auto-stash ${entry.commit.slice(0, 8)})`;
  });
  return `Restored ${named.join(" and ")}.`;
}

export class LeftoverStashStore extends Store<LeftoverStashState> {
  private last: RepositoryState | null = null;
  private running: Promise<void> | null = null;

  constructor(
    readonly path: string,
    private readonly restoredChanges: () => void,
  ) {
    super({ restored: null, error: null });
  }

  // Called with every state the repository is seen in: the first one and
  // every return to clean run the restore.
  watch(state: RepositoryState): Promise<void> {
    const previous = this.last;
    this.last = state;
    if (state !== "clean" || previous === "clean") return this.running ?? Promise.resolve();
    this.running = this.restore().finally(() => (this.running = null));
    return this.running;
  }

  dismiss(): void {
    this.set({ restored: null, error: null });
  }

  private async restore(): Promise<void> {
    try {
      const before = await stashCommands.listStashes(this.path);
      await recoveryCommands.cleanupStaleInteractiveRebasePlanState(this.path);
      // Without an auto-stash listed there was nothing to apply again.
      if (autoStashes(before).length === 0) return;
      const restored = restoredSentence(before, await stashCommands.listStashes(this.path));
      if (restored !== null) this.set({ restored, error: null });
      this.restoredChanges();
    } catch (reason) {
      this.set({ error: errorText(reason) });
      this.restoredChanges();
    }
  }
}
