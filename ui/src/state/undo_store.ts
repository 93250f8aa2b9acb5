// Undo and redo of one repository. The native journal does not tell what
// is on its stacks, so the controls learn a barrier (an action that changed
// a remote, say) from the refusal it answers, and count the undoable actions
// done above it since: Undo stays off while the barrier is on top, with its
// reason shown.

import { commands, errorText } from "../bridge";
import type { UndoActionResult } from "../records";
import { Store } from "./store";

const FAILURE_PREFIX = "Git failed: ";

export interface UndoState {
  // The barrier's message, once an undo met it.
  barrier: string | null;
  // Undoable entries known to lie above the barrier.
  above: number;
  running: "undo" | "redo" | null;
  // The last answer: "Undid …." or "Redid ….", or a refusal in full.
  message: string | null;
  error: string | null;
}

// A barrier's own message starts with "Cannot undo " (the checks of the
// journal's operations speak in lower case).
export function barrierMessage(failure: string): string | null {
  const text = failure.startsWith(FAILURE_PREFIX) ? failure.slice(FAILURE_PREFIX.length) : failure;
  return text.startsWith("Cannot undo ") ? text : null;
}

export const undoBlocked = (state: UndoState): boolean => state.barrier !== null && state.above === 0;

export class UndoStore extends Store<UndoState> {
  private readonly path: string;
  private readonly done: (result: UndoActionResult) => void;

  constructor(path: string, done: (result: UndoActionResult) => void) {
    super({ barrier: null, above: 0, running: null, message: null, error: null });
    this.path = path;
    this.done = done;
  }

  // An action that records an undo entry succeeded.
  recorded(): void {
    if (this.get().barrier !== null) this.set({ above: this.get().above + 1 });
  }

  async undo(): Promise<void> {
    if (undoBlocked(this.get()) || this.get().running) return;
    await this.runStep("undo");
  }

  async redo(): Promise<void> {
    if (this.get().running) return;
    await this.runStep("redo");
  }

  private async runStep(step: "undo" | "redo"): Promise<void> {
    this.set({ running: step, error: null, message: null });
    try {
      const result =
        step === "undo"
          ? await commands.executeUndoAction(this.path)
          : await commands.executeRedoAction(this.path);
      const above = this.get().above + (step === "undo" ? -1 : 1);
      this.set({ running: null, message: result.message, above: Math.max(0, above) });
      this.done(result);
    } catch (reason) {
      const text = errorText(reason);
      const barrier = step === "undo" ? barrierMessage(text) : null;
      this.set(barrier !== null ? { running: null, barrier, above: 0 } : { running: null, error: text });
    }
  }
}
