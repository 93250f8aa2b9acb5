import { useStore } from "../state/store";
import { reorderSession } from "./reorder_session";

// While a reorder session is open: where the branch as it was is kept, and
// the button that ends the session.
export function ReorderSessionBar({ path }: { path: string }) {
  const store = reorderSession(path);
  const state = useStore(store);
  if (state.session === null && state.error === null) return null;
  if (state.session === null) {
    return (
      <div className="notice" role="alert" aria-label="Reorder session">
        <pre className="notice__text error-text">{state.error}</pre>
        <button className="icon-button" title="Dismiss" onClick={() => store.dismissError()}>
          ×
        </button>
      </div>
    );
  }
  const { branch, startTip, safetyRef } = state.session;
  return (
    <div className="notice" role="status" aria-label="Reorder session">
      <span className="notice__text">
        Rewriting {branch}: the branch as it was ({startTip.slice(0, 8)}) is kept in <code>{safetyRef}</code> until you finish.
      </span>
      <button className="button button--small" disabled={state.finishing} title={`Delete ${safetyRef}`} onClick={() => void store.finish()}>
        Finish rewriting
      </button>
    </div>
  );
}
