import { useEffect } from "react";
import { openExternalUrl } from "../bridge";
import { showNotice, useApp } from "../state/app_store";
import { githubRepository } from "./github_remote";
import { loadHosting, recentRuns, runState, useHosting } from "./hosting_store";

function open(url: string) {
  void openExternalUrl(url).catch((reason) => showNotice(String(reason)));
}

const when = (time: string) => {
  const date = new Date(time);
  return Number.isNaN(date.getTime()) ? time : date.toLocaleString();
};

// The open pull requests and recent workflow runs of the worktree's GitHub
// repository.
export function HostingPanel({ cwd }: { cwd: string }) {
  const app = useApp();
  const state = useHosting();
  const repository = app.tabs.find((tab) => tab.path === cwd);
  const github = repository === undefined ? null : githubRepository(repository.remotes);
  const slug = github?.slug ?? null;
  useEffect(() => void loadHosting(slug), [slug]);

  if (github === null) {
    return <p className="muted pad">No remote of this repository is on GitHub</p>;
  }
  if (state.cliAvailable === false) {
    return (
      <div className="pad">
        <p>The GitHub CLI (gh) was not found.</p>
        <p className="muted">
          Install it, sign in with <code className="mono">gh auth login</code>, then press Reload.
        </p>
        <button className="button button--small" onClick={() => void loadHosting(slug)}>
          Reload
        </button>
      </div>
    );
  }
  const snapshot = state.snapshot;
  const runs = snapshot === null ? [] : recentRuns(snapshot);
  return (
    <div className="hosting-panel">
      <div className="hosting-panel__bar">
        <strong className="mono">{github.slug}</strong>
        <span className="muted">from {github.remote}</span>
        <span className="title-bar__spacer" />
        <button className="button button--small" disabled={state.loading} onClick={() => void loadHosting(slug)}>
          {state.loading ? "Loading…" : "Reload"}
        </button>
      </div>
      {state.error !== null && <pre className="error-text">{state.error}</pre>}
      {snapshot !== null && (
        <div className="hosting-panel__lists">
          <section className="hosting-list" aria-label="Pull requests">
            <h3 className="agent-panel__heading">Open pull requests ({snapshot.pullRequests.length})</h3>
            {snapshot.pullRequests.length === 0 ? (
              <p className="muted pad">No open pull requests</p>
            ) : (
              <ul className="agent-list">
                {snapshot.pullRequests.map((pull) => (
                  <li key={pull.number} className="agent-list__item">
                    <span className="mono muted">#{pull.number}</span>
                    <button className="hosting-link agent-list__title" title={pull.url} onClick={() => open(pull.url)}>
                      {pull.title}
                    </button>
                    {pull.draft && <span className="badge">draft</span>}
                    <span className="muted">{pull.author}</span>
                    <span className="mono muted">
                      {pull.branch} → {pull.targetBranchName}
                    </span>
                  </li>
                ))}
              </ul>
            )}
          </section>
          <section className="hosting-list" aria-label="Workflow runs">
            <h3 className="agent-panel__heading">Recent workflow runs ({runs.length})</h3>
            {runs.length === 0 ? (
              <p className="muted pad">No workflow runs</p>
            ) : (
              <ul className="agent-list">
                {runs.map((run) => (
                  <li key={run.id} className="agent-list__item">
                    <span className={`badge hosting-run hosting-run--${runState(run).replaceAll(" ", "-")}`}>{runState(run)}</span>
                    <button className="hosting-link agent-list__title" title={run.url} onClick={() => open(run.url)}>
                      {run.workflowName}
                    </button>
                    <span className="mono muted">{run.branch}</span>
                    <span className="muted">{run.event}</span>
                    <span className="muted">{when(run.createdAt)}</span>
                  </li>
                ))}
              </ul>
            )}
          </section>
        </div>
      )}
    </div>
  );
}
