import { useEffect } from "react";
import type { RepositoryView } from "../state/repository_view";
import { useStore } from "../state/store";
import { canStep, stepTitle, undoBarrier } from "../state/undo_store";

const typing = (target: EventTarget | null) =>
  target instanceof HTMLElement &&
  (target.isContentEditable || ["INPUT", "TEXTAREA", "SELECT"].includes(target.tagName));

// Undo and Redo of the repository's local changes, with Ctrl+Z and
// Ctrl+Shift+Z outside text fields; each names the journal entry it would
// run, and is off while there is none. Undo is off while the last action
// changed a remote; the reason stands beside it.
export function UndoRedoControls({ view }: { view: RepositoryView }) {
  const undo = useStore(view.undo);
  const barrier = undoBarrier(undo);
  const blocked = barrier !== null;
  useEffect(() => void view.undo.refresh(), [view]);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!event.ctrlKey || event.altKey || event.key.toLowerCase() !== "z" || typing(event.target)) return;
      event.preventDefault();
      void (event.shiftKey ? view.undo.redo() : view.undo.undo());
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [view]);
  return (
    <div className="undo-controls" aria-label="Undo and redo">
      <button
        className="button button--small"
        disabled={!canStep("undo", undo)}
        title={barrier ?? stepTitle("undo", undo)}
        onClick={() => void view.undo.undo()}
      >
        Undo
      </button>
      <button
        className="button button--small"
        disabled={!canStep("redo", undo)}
        title={stepTitle("redo", undo)}
        onClick={() => void view.undo.redo()}
      >
        Redo
      </button>
      {blocked ? (
        <span className="undo-controls__note muted" role="status" title={barrier}>
          {barrier}
        </span>
      ) : undo.error !== null ? (
        <span className="undo-controls__note error-inline" role="alert">
          {undo.error}
        </span>
      ) : (
        undo.message !== null && (
          <span className="undo-controls__note muted" role="status" title={undo.message}>
            {undo.message}
          </span>
        )
      )}
    </div>
  );
}
