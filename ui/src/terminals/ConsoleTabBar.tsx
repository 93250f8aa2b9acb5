import { useEffect, useState } from "react";
import {
  closeTerminal,
  loadShells,
  openTerminal,
  showConsoleView,
  useTerminalTabs,
  type ConsoleView,
} from "./terminal_tabs";

function shellLabel(name: string, path: string) {
  return `${name} (${path})`;
}

// The console's tabs for one worktree: its Git operation log, its terminals,
// and a new terminal with the chosen shell.
export function ConsoleTabBar({ cwd, view }: { cwd: string | null; view: ConsoleView }) {
  const state = useTerminalTabs();
  const [shellPath, setShellPath] = useState("");
  useEffect(() => void loadShells(), []);
  const tabs = cwd === null ? [] : state.tabs.filter((tab) => tab.cwd === cwd);
  const defaultShell = state.shells?.defaultShell ?? "";

  return (
    <div className="console-tabs" role="tablist" aria-label="Console views">
      <button
        role="tab"
        aria-selected={view === "log"}
        className={`console-tab${view === "log" ? " console-tab--active" : ""}`}
        disabled={cwd === null}
        onClick={() => cwd !== null && showConsoleView(cwd, "log")}
      >
        Git log
      </button>
      <button
        role="tab"
        aria-selected={view === "agents"}
        className={`console-tab${view === "agents" ? " console-tab--active" : ""}`}
        disabled={cwd === null}
        onClick={() => cwd !== null && showConsoleView(cwd, "agents")}
      >
        Agents
      </button>
      <button
        role="tab"
        aria-selected={view === "github"}
        className={`console-tab${view === "github" ? " console-tab--active" : ""}`}
        disabled={cwd === null}
        onClick={() => cwd !== null && showConsoleView(cwd, "github")}
      >
        GitHub
      </button>
      {tabs.map((tab) => (
        <span key={tab.key} className={`console-tab${view === tab.key ? " console-tab--active" : ""}`}>
          <button
            role="tab"
            aria-selected={view === tab.key}
            className="console-tab__label"
            title={tab.cwd}
            onClick={() => showConsoleView(tab.cwd, tab.key)}
          >
            {tab.title}
            {tab.status === "exited" && <span className="muted"> (exited)</span>}
            {tab.status === "failed" && <span className="console-tab__failed"> (failed)</span>}
          </button>
          <button
            className="console-tab__close"
            aria-label={`Close terminal ${tab.title}`}
            title="Close terminal"
            onClick={() => closeTerminal(tab.key)}
          >
            ×
          </button>
        </span>
      ))}
      {cwd !== null && (
        <span className="console-tabs__new">
          <select
            aria-label="Shell"
            className="console-tabs__shell"
            value={shellPath}
            onChange={(event) => setShellPath(event.target.value)}
            title={state.shellsError ?? undefined}
          >
            <option value="">{defaultShell === "" ? "Default shell" : `Default shell (${defaultShell})`}</option>
            {(state.shells?.shells ?? []).map((shell) => (
              <option key={shell.path} value={shell.path}>
                {shellLabel(shell.name, shell.path)}
              </option>
            ))}
          </select>
          <button className="button button--small" onClick={() => openTerminal(cwd, { kind: "shell", shellPath })}>
            New terminal
          </button>
        </span>
      )}
    </div>
  );
}
