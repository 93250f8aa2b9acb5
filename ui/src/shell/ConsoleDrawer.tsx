import type { GitOperationLogEntry } from "../records";
import { cancelOperation, clearLog, consoleStore, entryState } from "../state/console_store";
import { formatClockTime } from "../state/desktop_store";
import { useStore } from "../state/store";
import { Resizer, useRememberedSize } from "../common/Resizer";
import { AgentPanel } from "../agents/AgentPanel";
import { HostingPanel } from "../hosting/HostingPanel";
import { ConsoleTabBar } from "../terminals/ConsoleTabBar";
import { TerminalView } from "../terminals/TerminalView";
import { consoleView, useTerminalTabs } from "../terminals/terminal_tabs";

function Entry({ entry }: { entry: GitOperationLogEntry }) {
  const { text, tone } = entryState(entry);
  return (
    <li className="log-entry">
      <div className="log-entry__head">
        <span className={`log-entry__state log-entry__state--${tone}`}>{text}</span>
        <span className="log-entry__command mono">{entry.command}</span>
        {entry.automatic && <span className="badge">automatic</span>}
        <span className="muted">{formatClockTime(entry.finishedAt)}</span>
        {!entry.completed && (
          <button className="button button--small" onClick={() => void cancelOperation(entry)}>
            Cancel
          </button>
        )}
      </div>
      {entry.output !== "" && <pre className="log-output">{entry.output}</pre>}
    </li>
  );
}

export function ConsoleDrawer() {
  const log = useStore(consoleStore);
  const terminals = useTerminalTabs();
  const view = consoleView(log.path);
  const terminal = terminals.tabs.find((tab) => tab.key === view);
  const [height, setHeight] = useRememberedSize("console", 260);
  return (
    <>
      <Resizer
        orientation="horizontal"
        size={height}
        onResize={setHeight}
        direction={-1}
        min={120}
        max={Math.max(120, window.innerHeight - 200)}
        label="Console height"
      />
      <section className="console" aria-label="Console" style={{ height }}>
        <div className="console__bar">
          <ConsoleTabBar cwd={log.path} view={view} />
          <span className="title-bar__spacer" />
          {view === "log" && (
            <button
              className="button button--small"
              disabled={log.path === null || log.entries.length === 0}
              onClick={() => void clearLog()}
            >
              Clear
            </button>
          )}
        </div>
        {terminal !== undefined ? (
          <TerminalView key={terminal.key} tab={terminal} />
        ) : view === "agents" && log.path !== null ? (
          <AgentPanel cwd={log.path} />
        ) : view === "github" && log.path !== null ? (
          <HostingPanel cwd={log.path} />
        ) : (
          <GitOperationLog />
        )}
      </section>
    </>
  );
}

function GitOperationLog() {
  const log = useStore(consoleStore);
  return (
    <>
      {log.error !== null && <pre className="error-text">{log.error}</pre>}
      {log.path === null ? (
        <p className="muted pad">Open a repository to see its Git operations</p>
      ) : log.entries.length === 0 ? (
        <p className="muted pad">No Git operations yet</p>
      ) : (
        <ol className="console__entries">
          {[...log.entries].reverse().map((entry) => (
            <Entry key={entry.id} entry={entry} />
          ))}
        </ol>
      )}
    </>
  );
}
