import { useState } from "react";
import { OutsideRepositoryAgents } from "../agents/OutsideRepositoryAgents";
import { shell } from "../bridge/desktop";
import type { RecentRepository } from "../records";
import { shownAddress } from "../remotes/url_display";
import {
  cancelClone,
  chooseAndInitializeRepository,
  chooseAndOpenRepository,
  cloneRepository,
  dismissClone,
  openRepository,
  removeRecent,
  type AppState,
  type CloneState,
} from "../state/app_store";

function RecentList({ recent, disabled }: { recent: RecentRepository[]; disabled: boolean }) {
  if (recent.length === 0) return <p className="muted">No recent repositories</p>;
  return (
    <ul className="recent-list">
      {recent.map((entry) => (
        <li key={entry.path} className="recent-list__item">
          <button
            className="recent-list__entry"
            disabled={disabled}
            onClick={() => void openRepository(entry.path)}
          >
            <span className="recent-list__name">{entry.name}</span>
            <span className="recent-list__path">{entry.path}</span>
            {!entry.available && <span className="badge">Unavailable</span>}
          </button>
          <button
            className="icon-button"
            title={`Remove ${entry.name} from the recent list`}
            onClick={() => void removeRecent(entry.path)}
          >
            ×
          </button>
        </li>
      ))}
    </ul>
  );
}

function CloneProgress({ clone }: { clone: CloneState }) {
  return (
    <div className="clone-progress" aria-label="Clone progress">
      <div className="clone-progress__head">
        <span className="mono">{clone.entry?.command ?? `git clone ${shownAddress(clone.url)}`}</span>
        {clone.running ? (
          <button className="button button--small" onClick={() => void cancelClone()}>
            Cancel
          </button>
        ) : (
          <button className="button button--small" onClick={dismissClone}>
            Close
          </button>
        )}
      </div>
      {clone.running && <div className="progress-bar" />}
      {clone.entry && clone.entry.output !== "" && <pre className="log-output">{clone.entry.output}</pre>}
      {clone.error !== null && (
        <pre className="error-text" role="alert">
          {clone.error}
        </pre>
      )}
    </div>
  );
}

function CloneForm({ clone }: { clone: CloneState | null }) {
  const [url, setUrl] = useState("");
  const [parent, setParent] = useState("");
  const [name, setName] = useState("");
  const running = clone?.running ?? false;
  const suggested = (value: string) =>
    value.trim().replace(/\/+$/, "").split(/[/:]/).at(-1)?.replace(/\.git$/, "") ?? "";
  return (
    <form
      className="clone-form"
      aria-label="Clone a repository"
      onSubmit={(event) => {
        event.preventDefault();
        void cloneRepository(url, parent, name);
      }}
    >
      <label>
        <span>Repository URL</span>
        <input
          value={url}
          placeholder="https://example.com/team/project.git"
          onChange={(event) => {
            if (name === "" || name === suggested(url)) setName(suggested(event.target.value));
            setUrl(event.target.value);
          }}
        />
      </label>
      <label>
        <span>Into folder</span>
        <span className="clone-form__row">
          <input value={parent} placeholder="/home/me/src" onChange={(event) => setParent(event.target.value)} />
          <button
            type="button"
            className="button"
            onClick={async () => {
              const chosen = await shell.chooseFolder("Clone into folder").catch(() => null);
              if (chosen !== null) setParent(chosen);
            }}
          >
            Choose…
          </button>
        </span>
      </label>
      <label>
        <span>Folder name</span>
        <input value={name} onChange={(event) => setName(event.target.value)} />
      </label>
      <button className="button" type="submit" disabled={running}>
        Clone
      </button>
      {clone && <CloneProgress clone={clone} />}
    </form>
  );
}

export function WelcomeScreen({ app }: { app: AppState }) {
  return (
    <main className="welcome">
      <div className="welcome__actions">
        <button
          className="button button--primary"
          disabled={app.opening}
          onClick={() => void chooseAndOpenRepository()}
        >
          Open a repository
        </button>
        <button className="button" disabled={app.opening} onClick={() => void chooseAndInitializeRepository()}>
          Initialise a repository
        </button>
      </div>
      {app.openError !== null && (
        <pre className="error-text" role="alert">
          {app.openError}
        </pre>
      )}
      <section className="welcome__recent" aria-label="Recent repositories">
        <h2>Recent repositories</h2>
        {app.loading ? (
          <p className="muted">Loading…</p>
        ) : app.bootstrapError !== null ? (
          <pre className="error-text" role="alert">
            {app.bootstrapError}
          </pre>
        ) : (
          <RecentList recent={app.recent} disabled={app.opening} />
        )}
      </section>
      <section aria-label="Clone">
        <h2>Clone</h2>
        <CloneForm clone={app.clone} />
      </section>
      <OutsideRepositoryAgents />
    </main>
  );
}
