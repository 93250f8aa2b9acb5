import { useEffect } from "react";
import { readBackendReason, readBackendStore } from "../state/read_backend_store";
import { useStore } from "../state/store";

// Settings: which reader serves reads, why, and the switch to the Git
// command line.
export function ReadBackendSection() {
  const state = useStore(readBackendStore);
  useEffect(() => {
    void readBackendStore.load();
  }, []);
  const status = state.status;
  return (
    <section className="dialog__section" aria-label="Reading repositories">
      <h3>Reading repositories</h3>
      {status !== null && (
        <>
          <label className="field field--inline">
            <input
              type="checkbox"
              checked={status.forceGitCli}
              disabled={state.saving}
              onChange={(event) => void readBackendStore.forceGitCli(event.target.checked)}
            />
            <span>Always read through the Git command line</span>
          </label>
          <p className="muted" role="status">
            {readBackendReason(status)}
          </p>
        </>
      )}
      {state.error !== null && <pre className="error-text">{state.error}</pre>}
    </section>
  );
}
