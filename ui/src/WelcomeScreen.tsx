import type { RecentRepository } from "./records";
import type { WelcomeState } from "./welcome_store";

interface Props {
  welcome: WelcomeState;
  onOpen: () => void;
  onOpenRecent: (path: string) => void;
}

function RecentList({ recent, onOpenRecent, disabled }: {
  recent: RecentRepository[];
  onOpenRecent: (path: string) => void;
  disabled: boolean;
}) {
  if (recent.length === 0) return <p className="muted">No recent repositories</p>;
  return (
    <ul className="recent-list">
      {recent.map((entry) => (
        <li key={entry.path}>
          <button
            className="recent-list__entry"
            disabled={disabled}
            onClick={() => onOpenRecent(entry.path)}
          >
            <span className="recent-list__name">{entry.name}</span>
            <span className="recent-list__path">{entry.path}</span>
            {!entry.available && <span className="badge">Unavailable</span>}
          </button>
        </li>
      ))}
    </ul>
  );
}

export function WelcomeScreen({ welcome, onOpen, onOpenRecent }: Props) {
  return (
    <main className="welcome">
      <button className="button button--primary" disabled={welcome.opening} onClick={onOpen}>
        Open a repository
      </button>
      {welcome.openError !== null && (
        <pre className="error-text" role="alert">
          {welcome.openError}
        </pre>
      )}
      <section className="welcome__recent" aria-label="Recent repositories">
        <h2>Recent repositories</h2>
        {welcome.loading ? (
          <p className="muted">Loading…</p>
        ) : welcome.bootstrapError !== null ? (
          <pre className="error-text" role="alert">
            {welcome.bootstrapError}
          </pre>
        ) : (
          <RecentList
            recent={welcome.recent}
            onOpenRecent={onOpenRecent}
            disabled={welcome.opening}
          />
        )}
      </section>
    </main>
  );
}
