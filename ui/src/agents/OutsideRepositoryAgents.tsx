import { LiveSessionView } from "./LiveSessionView";
import { showLiveSession, useLiveSessions } from "./live_sessions_store";
import { startOutsideRepository, useOutsideRepository } from "./outside_repository_store";

const AGENT_LABELS = { claude: "Claude Code", codex: "Codex" } as const;

// The start screen's coding agents, run in an empty folder outside any repository.
export function OutsideRepositoryAgents() {
  const outside = useOutsideRepository();
  const live = useLiveSessions();
  const here = Object.values(live.sessions).filter((session) => session.cwd === outside.origin);
  const shown = here.find((session) => session.sessionId === live.shown) ?? here.at(-1);
  return (
    <section className="welcome__agents" aria-label="Agents outside a repository">
      <h2>Coding agents</h2>
      <p className="muted">Ask Claude Code or Codex something without opening a repository; they start in an empty folder.</p>
      <div className="welcome__actions">
        {(["claude", "codex"] as const).map((agent) => (
          <button
            key={agent}
            className="button"
            disabled={outside.preparing}
            onClick={() => void startOutsideRepository(agent)}
          >
            Start {AGENT_LABELS[agent]}
          </button>
        ))}
      </div>
      {outside.error !== null && (
        <pre className="error-text selectable" role="alert">
          {outside.error}
        </pre>
      )}
      {here.length > 1 && (
        <ul className="agent-list" aria-label="Agent sessions outside a repository">
          {here.map((session) => (
            <li key={session.sessionId} className="agent-list__item">
              <span>{AGENT_LABELS[session.agent]}</span>
              <span className="muted">{session.status}</span>
              <button
                className={`button button--small${shown?.sessionId === session.sessionId ? " button--on" : ""}`}
                onClick={() => showLiveSession(session.sessionId)}
              >
                Show
              </button>
            </li>
          ))}
        </ul>
      )}
      {shown !== undefined && (
        <div className="welcome__agent-session">
          <p className="muted mono small">{outside.origin}</p>
          <LiveSessionView session={shown} />
        </div>
      )}
    </section>
  );
}
