// Undo and redo of one repository. The controls name what the journal would
// run next, as the native side reads the tops of its stacks after every
// action and every step: an action that records no entry (a reset, a
// cherry-pick) leaves the names as they were, and a barrier on top (an
// action that changed a remote) turns Undo off with its reason shown.

import { undoCommands } from "../bridge/history";
import { errorText } from "../bridge/invoke";
import type { UndoActionResult, UndoSteps } from "../records";
import { Store } from "./store";
import { userActed } from "./user_actions";

export interface UndoState {
  // What the journal would run next; null until it was read.
  next: UndoSteps | null;
  running: "undo" | "redo" | null;
  // The last answer: "Undid …." or "Redid ….", or a refusal in full.
  message: string | null;
  error: string | null;
}

// The action an entry's message names: "Undid Create tag t1." names
// "Create tag t1"; a message of another form is shown whole.
export function entryLabel(message: string): string {
  const named = /^(?:Undid|Redid) (.+)\.$/s.exec(message);
  return named ? named[1] : message;
}

// The tooltip of Undo or Redo: the entry it would run, when there is one.
export function stepTitle(step: "undo" | "redo", state: UndoState): string {
  const key = step === "undo" ? "Ctrl+Z" : "Ctrl+Shift+Z";
  const message = step === "undo" ? (state.next?.undo ?? null) : (state.next?.redo ?? null);
  if (message !== null) return `${step === "undo" ? "Undo" : "Redo"} ${entryLabel(message)} (${key})`;
  return step === "undo" ? `Nothing to undo (${key})` : `Nothing to redo (${key})`;
}

// A barrier's own message starts with "Cannot undo " (the checks of the
// journal's operations speak in lower case). Both are refusals of the app's
// own, so no "Git failed: " stands before them.
export function barrierMessage(failure: string): string | null {
  return failure.startsWith("Cannot undo ") ? failure : null;
}

export const undoBarrier = (state: UndoState): string | null => state.next?.undoBarrier ?? null;
export const undoBlocked = (state: UndoState): boolean => undoBarrier(state) !== null;

// The journal was read and has nothing for the step to run.
const nothingFor = (step: "undo" | "redo", state: UndoState): boolean =>
  state.next !== null && (step === "undo" ? state.next.undo : state.next.redo) === null;

// Whether Undo or Redo can act now: the journal names an entry for it, no
// barrier stands before Undo, and no step runs.
export function canStep(step: "undo" | "redo", state: UndoState): boolean {
  if (state.running !== null || state.next === null || nothingFor(step, state)) return false;
  return step === "redo" || !undoBlocked(state);
}

export class UndoStore extends Store<UndoState> {
  private readonly path: string;
  private readonly done: (result: UndoActionResult) => void;
  // Answers of reads older than the newest one sent are dropped.
  private reads = 0;

  constructor(path: string, done: (result: UndoActionResult) => void) {
    super({ next: null, running: null, message: null, error: null });
    this.path = path;
    this.done = done;
  }

  // Reads again what Undo and Redo would run: after any action, since only
  // the journal knows whether the action recorded an entry.
  async refresh(): Promise<void> {
    this.reads += 1;
    const read = this.reads;
    try {
      const next = await undoCommands.queryUndoSteps(this.path);
      if (read === this.reads) this.set({ next });
    } catch {
      // The names stay as they were; the step itself will say what is wrong.
    }
  }

  // Another action ran: what the last step said no longer holds.
  clearNote(): void {
    if (this.get().message !== null || this.get().error !== null) this.set({ message: null, error: null });
  }

  // A step the journal has nothing for (its names read) sends nothing.
  async undo(): Promise<void> {
    if (undoBlocked(this.get()) || this.get().running || nothingFor("undo", this.get())) return;
    await this.runStep("undo");
  }

  async redo(): Promise<void> {
    if (this.get().running || nothingFor("redo", this.get())) return;
    await this.runStep("redo");
  }

  private async runStep(step: "undo" | "redo"): Promise<void> {
    userActed(this.path);
    this.set({ running: step, error: null, message: null });
    try {
      const result =
        step === "undo"
          ? await undoCommands.executeUndoAction(this.path)
          : await undoCommands.executeRedoAction(this.path);
      this.set({ running: null, message: result.message });
      this.done(result);
    } catch (reason) {
      const text = errorText(reason);
      // A barrier is shown beside the turned-off button, not as a failure.
      this.set({ running: null, error: step === "undo" && barrierMessage(text) !== null ? null : text });
    }
    await this.refresh();
  }
}
