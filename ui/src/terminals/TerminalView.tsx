import "@xterm/xterm/css/xterm.css";
import { useEffect, useRef } from "react";
import { mirrorInlineStyles } from "./adopted_styles";
import { linkAgentSession } from "../agents/agent_panel_store";
import { liveTerminal, restartTerminal, showConsoleView, type TerminalTab } from "./terminal_tabs";

// The agent session a tab is linked to, and the way to its transcript.
function LinkedSession({ tab }: { tab: TerminalTab }) {
  if (tab.agent === null) return null;
  const { agent, agentSessionId } = tab;
  const openTranscript = () => {
    if (agentSessionId === null) return;
    linkAgentSession(tab.cwd, agent, agentSessionId, `${tab.title} in a terminal`);
    showConsoleView(tab.cwd, "agents");
  };
  return (
    <div className="terminal-view__agent" aria-label="Linked agent session">
      {agentSessionId === null ? (
        <span className="muted">{tab.title} runs here; its session is linked once it has written its first record</span>
      ) : (
        <>
          <span>
            {tab.title} session <span className="mono">{agentSessionId}</span>
          </span>
          <button className="button button--small" onClick={openTranscript}>
            Transcript
          </button>
        </>
      )}
    </div>
  );
}

function fitTerminal(key: number) {
  const entry = liveTerminal(key);
  if (entry === undefined) return;
  try {
    entry.fit.fit();
  } catch {
    // not laid out yet; the next size change fits it
  }
}

// The screen of one terminal tab. The terminal lives on when the view goes;
// its element is moved into the view each time it is shown.
export function TerminalView({ tab }: { tab: TerminalTab }) {
  const host = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const container = host.current;
    const entry = liveTerminal(tab.key);
    if (container === null || entry === undefined) return;
    const stopMirror = mirrorInlineStyles(container);
    if (entry.terminal.element === undefined) entry.terminal.open(container);
    else {
      container.appendChild(entry.terminal.element);
      entry.terminal.refresh(0, entry.terminal.rows - 1);
    }
    // Keys typed into the terminal are the shell's, not the window's shortcuts.
    const keepKeys = (event: KeyboardEvent) => event.stopPropagation();
    container.addEventListener("keydown", keepKeys);
    const observer = new ResizeObserver(() => fitTerminal(tab.key));
    observer.observe(container);
    fitTerminal(tab.key);
    entry.terminal.focus();
    return () => {
      observer.disconnect();
      container.removeEventListener("keydown", keepKeys);
      stopMirror();
      entry.terminal.element?.remove();
    };
  }, [tab.key]);

  return (
    <div className="terminal-view">
      <LinkedSession tab={tab} />
      {tab.status === "exited" && (
        <div className="terminal-view__notice" role="status">
          <span>{tab.title} has exited.</span>
          <button className="button button--small" onClick={() => restartTerminal(tab.key)}>
            Restart
          </button>
        </div>
      )}
      {tab.status === "failed" && (
        <div className="terminal-view__notice" role="alert">
          <pre className="error-text">{tab.error}</pre>
          <button className="button button--small" onClick={() => restartTerminal(tab.key)}>
            Try again
          </button>
        </div>
      )}
      {tab.status !== "failed" && tab.error !== null && <pre className="error-text">{tab.error}</pre>}
      <div className="terminal-view__screen" ref={host} data-terminal-key={tab.key} />
    </div>
  );
}
