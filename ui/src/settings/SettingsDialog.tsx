import { Dialog } from "../common/Dialog";
import { AgentSettingsSection } from "../agents/AgentSettingsSection";
import { SetupSettingsSection } from "../onboarding/SetupSettingsSection";
import { ReadBackendSection } from "./ReadBackendSection";
import { useEffect, useState } from "react";
import { showSettings } from "../state/app_store";
import {
  applyDiagnostics,
  chooseIde,
  loadIdes,
  openDiagnosticsLog,
  useSettings,
} from "../state/settings_store";
import { chooseUsagePings, loadOutbound, sendFeedback, useOutbound } from "../state/update_store";

// Usage pings and feedback: shown only where a service is configured.
function OutboundSection() {
  const outbound = useOutbound();
  const [feedback, setFeedback] = useState("");
  useEffect(() => {
    void loadOutbound();
  }, []);
  if (!outbound.service?.serviceConfigured) return null;
  return (
    <section className="dialog__section">
      <h3>Usage pings and feedback</h3>
      <label className="field field--inline">
        <input
          type="checkbox"
          checked={outbound.service.usagePings}
          onChange={(event) => void chooseUsagePings(event.target.checked)}
        />
        <span>Send a usage ping when Quorvanta starts (version and platform only)</span>
      </label>
      <label className="field">
        <span>Feedback</span>
        <textarea
          aria-label="Feedback"
          rows={4}
          value={feedback}
          onChange={(event) => setFeedback(event.target.value)}
        />
      </label>
      <button
        className="button button--small"
        disabled={feedback.trim() === ""}
        onClick={() => {
          void sendFeedback(feedback).then((sent) => {
            if (sent) setFeedback("");
          });
        }}
      >
        Send feedback
      </button>
      {outbound.feedbackSent && <p className="muted">Thank you: the feedback was sent.</p>}
      {outbound.error !== null && <pre className="error-text">{outbound.error}</pre>}
    </section>
  );
}

export function SettingsDialog() {
  const settings = useSettings();
  useEffect(() => {
    void loadIdes();
  }, []);
  const known = settings.ides.some((ide) => ide.path === settings.idePath);
  return (
    <Dialog label="Settings" onClose={() => showSettings(false)}>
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
      <ReadBackendSection />
      <AgentSettingsSection />
      <SetupSettingsSection />
      <OutboundSection />
      {settings.error !== null && <pre className="error-text">{settings.error}</pre>}
    </Dialog>
  );
}
