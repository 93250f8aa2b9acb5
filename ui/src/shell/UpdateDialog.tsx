import { Dialog } from "../common/Dialog";
import {
  closeUpdates,
  installUpdate,
  relaunchAfterUpdate,
  updateMessage,
  useUpdates,
} from "../state/update_store";

// The answer of an update check, and installing the announced update.
export function UpdateDialog() {
  const updates = useUpdates();
  if (!updates.open) return null;
  const { answer, phase } = updates;
  return (
    <Dialog label="Updates" onClose={closeUpdates} closable={phase !== "installing"}>
      <header className="dialog__head">
        <h2>Updates</h2>
        <button className="icon-button" title="Close (Escape)" disabled={phase === "installing"} onClick={closeUpdates}>
          ×
        </button>
      </header>
      <section className="dialog__section update-dialog">
        {phase === "checking" && <p>Checking for updates…</p>}
        {phase !== "checking" && answer !== null && <p className="update-dialog__message">{updateMessage(answer)}</p>}
        {answer?.status === "available" && answer.notes !== null && phase === "answered" && (
          <pre className="update-dialog__notes selectable">{answer.notes}</pre>
        )}
        {phase === "installing" && <p>Downloading and installing the update…</p>}
        {phase === "installed" && (
          <p className="update-dialog__message">
            Quorvanta {updates.installedVersion} is installed; it starts with the next launch.
          </p>
        )}
        {updates.error !== null && <pre className="error-text">{updates.error}</pre>}
      </section>
      <div className="dialog__buttons">
        {answer?.status === "available" && phase === "answered" && (
          <button className="button button--primary" onClick={() => void installUpdate()}>
            Install update
          </button>
        )}
        {phase === "installed" && (
          <button className="button button--primary" onClick={() => void relaunchAfterUpdate()}>
            Relaunch now
          </button>
        )}
        <button className="button" disabled={phase === "installing"} onClick={closeUpdates}>
          {phase === "installed" ? "Later" : "Close"}
        </button>
      </div>
    </Dialog>
  );
}
