import type { ClaudePermissionMode } from "../bridge/agents";
import {
  PERMISSION_MODES,
  loadClaudeModels,
  loginToClaude,
  removeCodexRule,
  setClaudeModel,
  setClaudePath,
  setCodexPath,
  setPermissionMode,
  setSessionRecap,
  useAgentSettings,
} from "./agent_settings_store";
import { useLiveSessions } from "./live_sessions_store";
import { blankProgramText, reportOf, useToolReport } from "../onboarding/tool_report_store";

// Claude Code and Codex in Settings: their programs, Claude Code's
// permission mode, model, session recap and login, and the saved Codex
// command rules.
export function AgentSettingsSection() {
  const settings = useAgentSettings();
  const claudeRunning = Object.values(useLiveSessions().sessions).some(
    (session) => session.agent === "claude" && session.status !== "stopped",
  );
  const { reports } = useToolReport();
  // Reading the models runs Claude Code, so only when the picker is opened.
  const readModels = () => {
    if (settings.claudeModels.length === 0 && !settings.modelsLoading) void loadClaudeModels();
  };
  const knownModel = settings.claudeModel === "" || settings.claudeModels.includes(settings.claudeModel);
  return (
    <section className="dialog__section" aria-label="Coding agents">
      <h3>Coding agents</h3>
      <label className="field">
        <span>Claude Code program</span>
        <input
          value={settings.claudePath}
          placeholder={blankProgramText("claude", reportOf(reports, "claude"))}
          spellCheck={false}
          onChange={(event) => setClaudePath(event.target.value)}
        />
      </label>
      <label className="field">
        <span>Claude Code model</span>
        <select
          aria-label="Claude Code model"
          value={settings.claudeModel}
          onFocus={readModels}
          onMouseDown={readModels}
          onChange={(event) => setClaudeModel(event.target.value)}
        >
          <option value="">{settings.modelsLoading ? "Reading the models…" : "Claude Code's default"}</option>
          {!knownModel && <option value={settings.claudeModel}>{settings.claudeModel}</option>}
          {settings.claudeModels.map((model) => (
            <option key={model} value={model}>
              {model}
            </option>
          ))}
        </select>
      </label>
      <p className="muted" role="note">
        {claudeRunning
          ? "A model chosen now applies from the next Claude Code session; running sessions keep the model they started with."
          : "Claude Code starts with this model when the agents panel starts it (Start Claude Code here)."}
      </p>
      <label className="agent-panel__toggle">
        <input type="checkbox" checked={settings.sessionRecap} onChange={(event) => setSessionRecap(event.target.checked)} />
        Recap what happened in a Claude Code session when you come back to it
      </label>
      <label className="field">
        <span>Claude Code permissions</span>
        <select
          aria-label="Claude Code permissions"
          value={settings.permissionMode}
          onChange={(event) => setPermissionMode(event.target.value as ClaudePermissionMode)}
        >
          {PERMISSION_MODES.map(({ mode, label }) => (
            <option key={mode} value={mode}>
              {label}
            </option>
          ))}
        </select>
      </label>
      <button className="button button--small" onClick={() => void loginToClaude()}>
        Log in to Claude Code…
      </button>
      <label className="field">
        <span>Codex program</span>
        <input
          value={settings.codexPath}
          placeholder={blankProgramText("codex", reportOf(reports, "codex"))}
          spellCheck={false}
          onChange={(event) => setCodexPath(event.target.value)}
        />
      </label>
      <span>Saved Codex command rules</span>
      {settings.savedCodexRules.length === 0 ? (
        <p className="muted">No command rule saved from Quorvanta</p>
      ) : (
        <ul className="agent-list" aria-label="Saved Codex command rules">
          {settings.savedCodexRules.map((rule) => (
            <li key={JSON.stringify(rule)} className="agent-list__item">
              <span className="mono">{rule.join(" ")}</span>
              <span className="title-bar__spacer" />
              <button className="button button--small" onClick={() => void removeCodexRule(rule)}>
                Remove
              </button>
            </li>
          ))}
        </ul>
      )}
      {settings.message !== null && <p className="muted">{settings.message}</p>}
      {settings.error !== null && <pre className="error-text selectable">{settings.error}</pre>}
    </section>
  );
}
