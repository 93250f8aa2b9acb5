import { useEffect, useRef, useState } from "react";
import type { McpAction } from "../bridge/agents";
import { AgentMarkdown } from "./AgentMarkdown";
import { ApprovalDialog } from "./ApprovalDialog";
import { rateLimitSummary, type LiveEntry, type LiveSession } from "./live_session";
import {
  closeLiveSession,
  interruptTurn,
  manageMcpServer,
  refreshMcpServers,
  resumeLiveSession,
  stopLiveSession,
  useLiveSessions,
} from "./live_sessions_store";
import { PromptComposer } from "./PromptComposer";
import "./live_session.css";

const STATUS_TEXT = { starting: "Starting…", running: "Running", stopped: "Stopped" } as const;

function Entry({ entry }: { entry: LiveEntry }) {
  return (
    <li className={`agent-message agent-message--${entry.role === "tool" ? "activity" : entry.role}`}>
      <div className="agent-message__head">
        <span className="agent-message__role">
          {entry.role === "user" ? "You" : entry.role === "tool" ? "Tool" : entry.role === "error" ? "Error" : "Agent"}
        </span>
      </div>
      {entry.role === "assistant" ? (
        <AgentMarkdown text={entry.text} />
      ) : entry.role === "error" ? (
        <pre className="error-text selectable">{entry.text}</pre>
      ) : entry.role === "tool" ? (
        <div className="mono muted">{entry.text}</div>
      ) : (
        <div className="live-session__user selectable">{entry.text}</div>
      )}
    </li>
  );
}

const MCP_ACTIONS: Record<string, { action: McpAction; label: string }[]> = {
  disabled: [{ action: "enable", label: "Enable" }],
  default: [
    { action: "disable", label: "Disable" },
    { action: "reconnect", label: "Reconnect" },
  ],
};

// The MCP servers Claude Code connected for the session, with their state.
function McpServers({ session }: { session: LiveSession }) {
  const { mcp } = useLiveSessions();
  const state = mcp[session.sessionId];
  const running = session.status === "running";
  return (
    <details className="live-session__mcp">
      <summary>MCP servers</summary>
      <button
        className="button button--small"
        disabled={!running || state?.loading === true}
        onClick={() => void refreshMcpServers(session.sessionId)}
      >
        {state === undefined ? "Show servers" : "Refresh"}
      </button>
      {state?.error != null && <pre className="error-text selectable">{state.error}</pre>}
      {state !== undefined && state.servers.length === 0 && !state.loading && state.error === null && (
        <p className="muted">No MCP servers in this session</p>
      )}
      {state !== undefined && state.servers.length > 0 && (
        <ul className="agent-list" aria-label="MCP servers">
          {state.servers.map((server) => (
            <li key={server.name} className="agent-list__item">
              <span className="mono">{server.name}</span>
              <span className={`badge mcp-status mcp-status--${server.status}`}>{server.status}</span>
              <span className="title-bar__spacer" />
              {(MCP_ACTIONS[server.status] ?? MCP_ACTIONS.default).map(({ action, label }) => (
                <button
                  key={action}
                  className="button button--small"
                  disabled={!running || state.loading}
                  onClick={() => void manageMcpServer(session.sessionId, server.name, action)}
                >
                  {label}
                </button>
              ))}
            </li>
          ))}
        </ul>
      )}
    </details>
  );
}

// One live Claude Code or Codex session: its conversation as it streams,
// its state, its controls and the prompt.
export function LiveSessionView({ session }: { session: LiveSession }) {
  const { errors } = useLiveSessions();
  const error = errors[session.sessionId] ?? null;
  const list = useRef<HTMLOListElement>(null);
  const limits = rateLimitSummary(session.rateLimits);
  const approval = session.approvals[0];
  const approvalKey = approval === undefined ? null : JSON.stringify(approval.requestId);
  // The approval put aside with Escape; it waits in the bar until reopened.
  const [setAside, setSetAside] = useState<string | null>(null);

  useEffect(() => {
    const element = list.current;
    if (element !== null) element.scrollTop = element.scrollHeight;
  }, [session.entries]);

  return (
    <section className="agent-transcript live-session" aria-label="Agent session">
      <div className="agent-transcript__bar">
        <strong>{session.agent === "claude" ? "Claude Code" : "Codex"}</strong>
        <span className="badge badge--state" role="status">
          {STATUS_TEXT[session.status]}
        </span>
        {session.turnRunning && <span className="badge live-session__turn">Turn running</span>}
        {session.wakeupPending && (
          <span className="badge" title="Claude Code has scheduled itself to wake up and continue">
            Wake-up scheduled
          </span>
        )}
        {limits !== null && <span className="muted small">Rate limits: {limits}</span>}
        <span className="title-bar__spacer" />
        {approvalKey !== null && approvalKey === setAside && (
          <button className="button button--small button--primary" onClick={() => setSetAside(null)}>
            Review the approval
          </button>
        )}
        {session.status === "running" && (session.agent === "claude" || session.turnId !== null) && (
          <button
            className="button button--small"
            title={session.agent === "claude" ? "Ends Claude Code's process; Resume continues the conversation" : undefined}
            onClick={() => void interruptTurn(session.sessionId)}
          >
            Interrupt
          </button>
        )}
        {session.status !== "stopped" ? (
          <button className="button button--small" onClick={() => void stopLiveSession(session.sessionId)}>
            Stop
          </button>
        ) : (
          <button
            className="button button--small"
            disabled={session.conversationId === null}
            onClick={() => void resumeLiveSession(session.sessionId)}
          >
            Resume
          </button>
        )}
        <button className="button button--small" onClick={() => void closeLiveSession(session.sessionId)}>
          Close
        </button>
      </div>
      {session.agent === "claude" && <McpServers session={session} />}
      {error !== null && <pre className="error-text selectable">{error}</pre>}
      {session.entries.length === 0 ? (
        <p className="muted pad">
          {session.status === "starting" ? "Starting the session…" : "No messages yet: write the first prompt below"}
        </p>
      ) : (
        <ol ref={list} className="agent-transcript__messages" aria-label="Conversation">
          {session.entries.map((entry) => (
            <Entry key={entry.id} entry={entry} />
          ))}
        </ol>
      )}
      <PromptComposer session={session} />
      {approval !== undefined && approvalKey !== setAside && (
        <ApprovalDialog
          key={approvalKey}
          sessionId={session.sessionId}
          request={approval}
          onSetAside={() => setSetAside(approvalKey)}
        />
      )}
    </section>
  );
}
