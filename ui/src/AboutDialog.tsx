import { Dialog } from "./Dialog";
import { aboutStore, closeAbout } from "./state/about_store";
import { useStore } from "./state/store";

export function AboutDialog() {
  const about = useStore(aboutStore);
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
        {about.error !== null && <pre className="error-text">{about.error}</pre>}
      </section>
    </Dialog>
  );
}
