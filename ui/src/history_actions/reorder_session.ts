// A reorder session: before the first drag-and-drop rewrite of the checked-out
// branch the branch as it was is kept in a safety reference, and every later
// rewrite of that branch runs inside the same session until the user
// finishes it, which drops the reference.

import { historyActionCommands } from "../bridge/history_actions";
import { errorText } from "../bridge/invoke";
import type { CommitReorderSession } from "../action_records";
import { Store } from "../state/store";

export interface ReorderSessionState {
  session: CommitReorderSession | null;
  finishing: boolean;
  error: string | null;
}

export class ReorderSessionStore extends Store<ReorderSessionState> {
  constructor(readonly path: string) {
    super({ session: null, finishing: false, error: null });
  }

  // Opens the session for `branch` at `head` unless one is open for it; a
  // refusal fails the rewrite that asked.
  async ensure(branch: string, head: string): Promise<void> {
    const open = this.get().session;
    if (open !== null && open.branch === branch) return;
    if (open !== null) await this.finish();
    const session = await historyActionCommands.beginCommitReorderSession(this.path, branch, head);
    this.set({ session, error: null });
  }

  // Drops the safety reference. Git refuses when the reference moved since;
  // then it stays in the repository and the refusal is shown.
  async finish(): Promise<void> {
    const session = this.get().session;
    if (session === null) return;
    this.set({ finishing: true, error: null });
    try {
      await historyActionCommands.finishCommitReorderSession(this.path, session);
      this.set({ session: null, finishing: false });
    } catch (reason) {
      this.set({ session: null, finishing: false, error: errorText(reason) });
    }
  }

  dismissError(): void {
    this.set({ error: null });
  }
}

const stores = new Map<string, ReorderSessionStore>();

export function reorderSession(path: string): ReorderSessionStore {
  let store = stores.get(path);
  if (!store) {
    store = new ReorderSessionStore(path);
    stores.set(path, store);
  }
  return store;
}
