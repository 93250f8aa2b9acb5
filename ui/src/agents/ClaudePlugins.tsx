import type { ClaudePluginOperation } from "../bridge/agents";
import {
  PLUGIN_OPERATIONS,
  choosePluginOperation,
  runPluginCommand,
  setPluginTarget,
  useClaudePlugins,
} from "./claude_plugins_store";

// Installs a Claude Code plugin or adds a plugin marketplace, run in `cwd`.
export function ClaudePlugins({ cwd }: { cwd: string }) {
  const plugins = useClaudePlugins();
  const chosen = PLUGIN_OPERATIONS.find((entry) => entry.operation === plugins.operation) ?? PLUGIN_OPERATIONS[0];
  return (
    <details className="agent-plugins">
      <summary>Claude Code plugins</summary>
      <form
        className="agent-panel__row"
        aria-label="Claude Code plugin command"
        onSubmit={(event) => {
          event.preventDefault();
          void runPluginCommand(cwd);
        }}
      >
        <select
          aria-label="Plugin command"
          value={plugins.operation}
          onChange={(event) => choosePluginOperation(event.target.value as ClaudePluginOperation)}
        >
          {PLUGIN_OPERATIONS.map(({ operation, label }) => (
            <option key={operation} value={operation}>
              {label}
            </option>
          ))}
        </select>
        <input
          aria-label={chosen.operation === "install" ? "Plugin" : "Marketplace"}
          placeholder={chosen.placeholder}
          spellCheck={false}
          value={plugins.target}
          onChange={(event) => setPluginTarget(event.target.value)}
        />
        <button className="button button--small" type="submit" disabled={plugins.running || plugins.target.trim() === ""}>
          {plugins.running ? "Running…" : chosen.operation === "install" ? "Install" : "Add"}
        </button>
      </form>
      {plugins.output !== null && <pre className="log-output selectable">{plugins.output}</pre>}
      {plugins.error !== null && <pre className="error-text selectable">{plugins.error}</pre>}
    </details>
  );
}
