import { Dialog } from "../common/Dialog";
import { aboutStore, closeAbout, openSupport } from "../state/about_store";
import { desktopStore, SUPPORT_URL } from "../state/desktop_store";
import { useStore } from "../state/store";

export function AboutDialog() {
  const about = useStore(aboutStore);
  const { platform } = useStore(desktopStore);
  if (!about.open) return null;
  return (
    <Dialog label="About Quorvanta" onClose={closeAbout}>
      <header className="dialog__head">
        <h2>Quorvanta</h2>
        <button className="icon-button" title="Close (Escape)" onClick={closeAbout}>
          ×
        </button>
      </header>
      <section className="dialog__section">
        <p>A local-first Git client.</p>
        {about.version !== null && <p className="selectable">Version {about.version}</p>}
        {platform !== null && (
          <p className="selectable muted">
            Built for {platform.os} on {platform.arch}
          </p>
        )}
        <p>
          <button className="link" title={`Open ${SUPPORT_URL} in the browser`} onClick={() => void openSupport()}>
            Support
          </button>
        </p>
        {about.error !== null && <pre className="error-text">{about.error}</pre>}
      </section>
    </Dialog>
  );
}
