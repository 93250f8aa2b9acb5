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
  // What the actions done in this window were, the last on top; null where
  // an action did not say. The journal holds more than the window knows of.
  labels: (string | null)[];
  redoLabels: (string | null)[];
}

// The tooltip of Undo or Redo: the action it would step over, when known.
export function stepTitle(step: "undo" | "redo", state: UndoState): string {
  const label = (step === "undo" ? state.labels : state.redoLabels).at(-1) ?? null;
  const key = step === "undo" ? "Ctrl+Z" : "Ctrl+Shift+Z";
  if (label !== null) return `${step === "undo" ? "Undo" : "Redo"} ${label} (${key})`;
  return step === "undo" ? `Undo the last local change (${key})` : `Redo the last undone change (${key})`;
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
    super({ barrier: null, above: 0, running: null, message: null, error: null, labels: [], redoLabels: [] });
    this.path = path;
    this.done = done;
  }

  // An action that records an undo entry succeeded.
  recorded(label: string | null = null): void {
    const labels = [...this.get().labels, label].slice(-50);
    this.set({ labels, redoLabels: [], ...(this.get().barrier !== null ? { above: this.get().above + 1 } : {}) });
  }

  // An action changed a remote: undo cannot step back over it.
  barrierReached(message: string): void {
    this.set({ barrier: message, above: 0, labels: [], redoLabels: [], message: null, error: null });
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
      const { labels, redoLabels } = this.get();
      const [from, to] = step === "undo" ? [labels, redoLabels] : [redoLabels, labels];
      const moved = from.length > 0 ? [...to, from.at(-1) ?? null] : to;
      const rest = from.slice(0, -1);
      this.set({
        running: null,
        message: result.message,
        above: Math.max(0, above),
        ...(step === "undo" ? { labels: rest, redoLabels: moved } : { labels: moved, redoLabels: rest }),
      });
      this.done(result);
    } catch (reason) {
      const text = errorText(reason);
      const barrier = step === "undo" ? barrierMessage(text) : null;
      this.set(barrier !== null ? { running: null, barrier, above: 0 } : { running: null, error: text });
    }
  }
}
