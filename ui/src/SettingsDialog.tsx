import { useEffect } from "react";
import { showSettings } from "./state/app_store";
import {
  applyDiagnostics,
  chooseIde,
  loadIdes,
  openDiagnosticsLog,
  useSettings,
} from "./state/settings_store";

export function SettingsDialog() {
  const settings = useSettings();
  useEffect(() => {
    void loadIdes();
  }, []);
  const known = settings.ides.some((ide) => ide.path === settings.idePath);
  return (
    <div className="dialog-backdrop" onMouseDown={() => showSettings(false)}>
      <div
        className="dialog"
        role="dialog"
        aria-modal="true"
        aria-label="Settings"
        onMouseDown={(event) => event.stopPropagation()}
      >
        <header className="dialog__head">
          <h2>Settings</h2>
          <button className="icon-button" title="Close (Escape)" onClick={() => showSettings(false)}>
            ×
          </button>
        </header>
        <section className="dialog__section">
          <h3>Editor or IDE</h3>
          <select
            aria-label="Installed editors"
            value={known ? settings.idePath : ""}
            onChange={(event) => {
              if (event.target.value !== "") chooseIde(event.target.value);
            }}
          >
            <option value="">{settings.ides.length === 0 ? "No editor found on PATH" : "Choose an installed editor…"}</option>
            {settings.ides.map((ide) => (
              <option key={ide.path} value={ide.path}>
                {ide.name} — {ide.path}
              </option>
            ))}
          </select>
          <label className="field">
            <span>Command or path</span>
            <input
              value={settings.idePath}
              placeholder="code"
              spellCheck={false}
              onChange={(event) => chooseIde(event.target.value)}
              onBlur={() => void loadIdes()}
            />
          </label>
        </section>
        <section className="dialog__section">
          <h3>Diagnostics</h3>
          <label className="field field--inline">
            <input
              type="checkbox"
              checked={settings.diagnostics || settings.diagnosticsForced}
              disabled={settings.diagnosticsForced}
              onChange={(event) => void applyDiagnostics(event.target.checked)}
            />
            <span>Write a diagnostics log</span>
          </label>
          {settings.diagnosticsForced && <p className="muted">On for this run: started with -v.</p>}
          {settings.logPath !== null && <p className="mono selectable small">{settings.logPath}</p>}
          <button className="button button--small" onClick={() => void openDiagnosticsLog()}>
            Open the log
          </button>
        </section>
        {settings.error !== null && <pre className="error-text">{settings.error}</pre>}
      </div>
    </div>
  );
}
