import { useEffect } from "react";
import type { AgentName, AgentTranscriptMessage } from "../bridge/agent_sessions";
import { formatClockTime, formatInstant } from "../state/desktop_store";
import { openTerminal } from "../terminals/terminal_tabs";
import {
  chooseAgent,
  closeTranscript,
  setRepoOnly,
  setSearch,
  showTranscript,
  useAgentPanel,
  watchAgentPanel,
  noneRunningText,
  resumable,
} from "./agent_panel_store";
import { AgentMarkdown } from "./AgentMarkdown";
import { ClaudePlugins } from "./ClaudePlugins";
import { TranscriptImages } from "./TranscriptImages";
import { LiveSessionView } from "./LiveSessionView";
import { showLiveSession, startLiveSession, useLiveSessions } from "./live_sessions_store";

const AGENTS: { name: AgentName; label: string }[] = [
  { name: "claude", label: "Claude Code" },
  { name: "codex", label: "Codex" },
];

const agentLabel = (name: AgentName) => AGENTS.find((agent) => agent.name === name)?.label ?? name;

function Activity({ message }: { message: AgentTranscriptMessage }) {
  return (
    <div className="agent-activity">
      <div className="agent-activity__head">
        <span className="mono">{message.activityTitle ?? message.activityKind ?? "activity"}</span>
        {message.activityStatus !== null && <span className="badge">{message.activityStatus}</span>}
      </div>
      {message.activityDetail !== null && <div className="muted mono">{message.activityDetail}</div>}
      {message.activityFiles.length > 0 && (
        <ul className="agent-activity__files">
          {message.activityFiles.map((file) => (
            <li key={file.path} className="mono">
              {file.path} <span className="agent-added">+{file.additions}</span>{" "}
              <span className="agent-removed">−{file.deletions}</span>
            </li>
          ))}
        </ul>
      )}
      {message.activityOutput !== null && message.activityOutput !== "" && (
        <pre className="agent-activity__output">{message.activityOutput}</pre>
      )}
    </div>
  );
}

function Message({ message }: { message: AgentTranscriptMessage }) {
  return (
    <li className={`agent-message agent-message--${message.role}`} data-message-id={message.id}>
      <div className="agent-message__head">
        <span className="agent-message__role">{message.role === "activity" ? "Tool" : message.role === "user" ? "You" : "Agent"}</span>
        {message.agentLabel !== null && (
          <span className="badge" title={message.agentId ?? undefined}>
            {message.agentLabel}
            {message.agentActive === true ? " · running" : ""}
          </span>
        )}
        {message.occurredAt !== "" && (
          <span className="muted">{formatClockTime(message.occurredAt)}</span>
        )}
      </div>
      {message.role === "activity" ? <Activity message={message} /> : <AgentMarkdown text={message.text} />}
      <TranscriptImages paths={message.imagePaths} />
    </li>
  );
}

function TranscriptPane() {
  const panel = useAgentPanel();
  const view = panel.transcript;
  if (view === null) return <p className="muted pad">Choose a session to read its transcript</p>;
  return (
    <section className="agent-transcript" aria-label="Transcript">
      <div className="agent-transcript__bar">
        <strong>{panel.transcriptTitle}</strong>
        <span className="muted">{agentLabel(view.agent)}</span>
        <span className="title-bar__spacer" />
        <button className="button button--small" onClick={closeTranscript}>
          Close
        </button>
      </div>
      {view.error !== null && <pre className="error-text">{view.error}</pre>}
      {view.loading ? (
        <p className="muted pad">Reading the transcript…</p>
      ) : view.transcript.messages.length === 0 ? (
        <p className="muted pad">No messages in this session yet</p>
      ) : (
        <ol className="agent-transcript__messages">
          {view.transcript.messages.map((message) => (
            <Message key={message.id} message={message} />
          ))}
        </ol>
      )}
    </section>
  );
}

// The live sessions started from the panel in this worktree.
function LiveSessionList({ cwd }: { cwd: string }) {
  const live = useLiveSessions();
  const here = Object.values(live.sessions).filter((session) => session.cwd === cwd);
  if (here.length === 0) return null;
  return (
    <>
      <h3 className="agent-panel__heading">Sessions in this panel</h3>
      <ul className="agent-list" aria-label="Live agent sessions">
        {here.map((session) => (
          <li key={session.sessionId} className="agent-list__item">
            <span>{agentLabel(session.agent)}</span>
            <span className="muted">
              {session.status === "running" ? (session.turnRunning ? "working" : "waiting") : session.status}
            </span>
            {session.approvals.length > 0 && <span className="badge">needs approval</span>}
            <button
              className={`button button--small${live.shown === session.sessionId ? " button--on" : ""}`}
              onClick={() => showLiveSession(session.sessionId)}
            >
              Show
            </button>
          </li>
        ))}
      </ul>
    </>
  );
}

// The live session shown, or the transcript of a stored one.
function SessionPane({ cwd }: { cwd: string }) {
  const live = useLiveSessions();
  const shown = live.shown === null ? undefined : live.sessions[live.shown];
  if (shown !== undefined && shown.cwd === cwd) return <LiveSessionView session={shown} />;
  return <TranscriptPane />;
}

const readTranscript = (agent: AgentName, sessionId: string, title: string) => {
  showLiveSession(null);
  showTranscript(agent, sessionId, title);
};

// The agent sessions of one worktree.
export function AgentPanel({ cwd }: { cwd: string }) {
  const panel = useAgentPanel();
  useEffect(() => watchAgentPanel(cwd, true), [cwd]);
  const running = panel.running.filter((session) => session.cwd === cwd);
  const liveHere = Object.values(useLiveSessions().sessions).filter((session) => session.cwd === cwd);

  return (
    <div className="agent-panel">
      <div className="agent-panel__lists">
        <div className="agent-panel__row">
          <div className="segmented" role="radiogroup" aria-label="Agent">
            {AGENTS.map((agent) => (
              <button
                key={agent.name}
                role="radio"
                aria-checked={panel.agent === agent.name}
                className={`button button--small${panel.agent === agent.name ? " button--on" : ""}`}
                onClick={() => chooseAgent(agent.name)}
              >
                {agent.label}
              </button>
            ))}
          </div>
          <button
            className="button button--small"
            onClick={() => openTerminal(cwd, { kind: "agent", agent: panel.agent, resumeSessionId: null })}
          >
            New {agentLabel(panel.agent)} session
          </button>
          <button className="button button--small" onClick={() => void startLiveSession(panel.agent, cwd)}>
            Start {agentLabel(panel.agent)} here
          </button>
        </div>
        <LiveSessionList cwd={cwd} />
        {panel.agent === "claude" && <ClaudePlugins cwd={cwd} />}

        <h3 className="agent-panel__heading">Running here</h3>
        {panel.runningError !== null && <pre className="error-text">{panel.runningError}</pre>}
        {running.length === 0 ? (
          <p className="muted pad">{noneRunningText(liveHere)}</p>
        ) : (
          <ul className="agent-list" aria-label="Running agent sessions">
            {running.map((session) => (
              <li key={session.runtimeSessionId} className="agent-list__item">
                <span>{agentLabel(session.provider)}</span>
                <span className="muted mono">pid {session.pid}</span>
                {session.agentSessionId !== null && (
                  <button
                    className="button button--small"
                    onClick={() =>
                      readTranscript(session.provider, session.agentSessionId ?? "", `${agentLabel(session.provider)} session`)
                    }
                  >
                    Transcript
                  </button>
                )}
              </li>
            ))}
          </ul>
        )}

        <h3 className="agent-panel__heading">Resume a session</h3>
        <div className="agent-panel__row">
          <input
            type="search"
            placeholder="Search sessions"
            aria-label="Search sessions"
            value={panel.search}
            onChange={(event) => setSearch(event.target.value)}
          />
          <label className="agent-panel__toggle">
            <input type="checkbox" checked={panel.repoOnly} onChange={(event) => setRepoOnly(event.target.checked)} />
            This repository only
          </label>
        </div>
        {panel.recentError !== null && <pre className="error-text">{panel.recentError}</pre>}
        {panel.resumeError !== null && (
          <pre className="error-text selectable" role="alert">
            {panel.resumeError}
          </pre>
        )}
        {panel.recent.length === 0 ? (
          <p className="muted pad">{panel.recentLoading ? "Looking for sessions…" : "No stored sessions found"}</p>
        ) : (
          <ul className="agent-list" aria-label="Stored agent sessions" aria-busy={panel.recentLoading}>
            {panel.recent.map((session) => {
              const title = session.title === "" ? "Untitled session" : session.title;
              return (
                <li key={session.id} className="agent-list__item agent-list__item--stored">
                  <div className="agent-list__text">
                    <span className="agent-list__title">
                      {title}
                      {session.owned && <span className="badge">started here</span>}
                    </span>
                    {session.lastMessage !== "" && <span className="muted agent-list__last">{session.lastMessage}</span>}
                  </div>
                  <span className="muted">{formatInstant(session.updatedAt)}</span>
                  <button className="button button--small" onClick={() => readTranscript(panel.agent, session.id, title)}>
                    Transcript
                  </button>
                  <button
                    className="button button--small"
                    onClick={async () => {
                      const agent = panel.agent;
                      if (await resumable(agent, cwd, session.id)) {
                        openTerminal(cwd, { kind: "agent", agent, resumeSessionId: session.id });
                      }
                    }}
                  >
                    Resume
                  </button>
                  <button
                    className="button button--small"
                    onClick={async () => {
                      const agent = panel.agent;
                      if (await resumable(agent, cwd, session.id)) void startLiveSession(agent, cwd, session.id);
                    }}
                  >
                    Resume here
                  </button>
                </li>
              );
            })}
          </ul>
        )}
      </div>
      <SessionPane cwd={cwd} />
    </div>
  );
}
