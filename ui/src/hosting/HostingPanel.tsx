import { useEffect, useState } from "react";
import "./hosting.css";
import type { HostingRepositorySnapshot } from "../bridge/hosting";
import { useApp } from "../state/app_store";
import { ActionsView } from "./ActionsView";
import { githubRepository } from "./github_remote";
import { announce, loadHosting, useHosting } from "./hosting_store";
import { openOnGitHub, when } from "./hosting_text";
import { MergedPullRequests } from "./MergedPullRequests";
import { NewPullRequestDialog } from "./NewPullRequestDialog";
import { PullRequestDetails } from "./PullRequestDetails";
import { ComparisonFacts } from "./ComparisonFacts";
import { PullRequestInbox } from "./PullRequestInbox";
import { comparisonKey } from "./pr_comparisons";
import { openPullRequest, usePullRequestView } from "./pull_request_view_store";
import { openComparisons, useOpenComparisons } from "./repository_pull_requests_store";

type HostingView = "actions" | "inbox" | "repository";

const VIEWS: { view: HostingView; label: string }[] = [
  { view: "actions", label: "Actions" },
  { view: "inbox", label: "Pull request inbox" },
  { view: "repository", label: "This repository's pull requests" },
];

// The open pull requests of the worktree's repository, from its snapshot,
// with how far each lags behind its target; below them the search of the
// merged ones.
function RepositoryPullRequests({ cwd, slug, snapshot }: { cwd: string; slug: string; snapshot: HostingRepositorySnapshot }) {
  const open = usePullRequestView();
  const compared = useOpenComparisons();
  useEffect(() => void openComparisons.follow(slug, snapshot), [slug, snapshot]);
  return (
    <div className="hosting-panel__lists">
      <div className="hosting-list">
        <section aria-label="Pull requests">
          {compared.snapshot === snapshot && compared.error !== null && (
            <pre className="error-text">Could not compare the pull requests with their targets: {compared.error}</pre>
          )}
          {snapshot.pullRequests.length === 0 ? (
            <p className="muted pad">No open pull requests</p>
          ) : (
            <ul className="agent-list">
              {snapshot.pullRequests.map((pull) => (
                <li key={pull.number} className="agent-list__item" data-pull-request={`${slug}#${pull.number}`}>
                  <span className="mono muted">#{pull.number}</span>
                  <button
                    className="hosting-link agent-list__title"
                    title="Show the pull request"
                    onClick={() => openPullRequest({ repository: slug, ...pull })}
                  >
                    {pull.title}
                  </button>
                  {pull.draft && <span className="badge">draft</span>}
                  <span className="muted">{pull.author}</span>
                  <span className="mono muted">
                    {pull.branch} → {pull.targetBranchName}
                  </span>
                  {compared.snapshot === snapshot && (
                    <ComparisonFacts comparison={compared.comparisons[comparisonKey({ repository: slug, number: pull.number })]} target={pull.targetBranchName} />
                  )}
                  <span className="muted">{when(pull.createdAt)}</span>
                </li>
              ))}
            </ul>
          )}
        </section>
        <MergedPullRequests slug={slug} />
      </div>
      {open.pullRequest?.repository === slug && (
        <section className="hosting-list hosting-pr-pane">
          <PullRequestDetails cwd={cwd} />
        </section>
      )}
    </div>
  );
}

// The worktree's GitHub repository: its workflow runs, the user's
// pull-request inbox and the repository's open pull requests.
export function HostingPanel({ cwd }: { cwd: string }) {
  const app = useApp();
  const state = useHosting();
  const [view, setView] = useState<HostingView>("actions");
  const [creating, setCreating] = useState(false);
  const repository = app.tabs.find((tab) => tab.path === cwd);
  const github = repository === undefined ? null : githubRepository(repository.remotes);
  const slug = github?.slug ?? null;
  useEffect(() => void loadHosting(slug), [slug]);

  if (github === null || repository === undefined) {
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
  return (
    <div className="hosting-panel">
      <div className="hosting-panel__bar">
        <strong className="mono">{github.slug}</strong>
        <span className="muted">from {github.remote}</span>
        <div className="hosting-tabs" role="tablist" aria-label="GitHub views">
          {VIEWS.map((choice) => (
            <button
              key={choice.view}
              role="tab"
              aria-selected={view === choice.view}
              className={`tab${view === choice.view ? " tab--active" : ""}`}
              onClick={() => {
                setView(choice.view);
                announce(null);
              }}
            >
              {choice.label}
              {choice.view === "repository" && snapshot !== null && ` (${snapshot.pullRequests.length})`}
            </button>
          ))}
        </div>
        <span className="title-bar__spacer" />
        <button className="button button--small" disabled={state.cliAvailable !== true} onClick={() => setCreating(true)}>
          New pull request…
        </button>
        <button className="button button--small" disabled={state.loading} onClick={() => void loadHosting(slug)}>
          {state.loading ? "Loading…" : "Reload"}
        </button>
      </div>
      {/* The snapshot's failure belongs to the views it fills; the inbox says its own. */}
      {state.error !== null && view !== "inbox" && <pre className="error-text">{state.error}</pre>}
      {state.status !== null && (
        <p className="hosting-status" role="status">
          {state.status}
          {state.statusUrl !== null && (
            <button className="button button--small" onClick={() => openOnGitHub(state.statusUrl!)}>
              Open on GitHub
            </button>
          )}
          <button className="button button--small" onClick={() => announce(null)}>
            Dismiss
          </button>
        </p>
      )}
      {view === "inbox" && state.cliAvailable === true && <PullRequestInbox cwd={cwd} />}
      {view === "actions" && snapshot !== null && <ActionsView slug={github.slug} cwd={cwd} remote={github.remote} snapshot={snapshot} />}
      {view === "repository" && snapshot !== null && <RepositoryPullRequests cwd={cwd} slug={github.slug} snapshot={snapshot} />}
      {creating && (
        <NewPullRequestDialog
          cwd={cwd}
          slug={github.slug}
          remote={github.remote}
          head={repository.head.kind === "branch" ? repository.head.name : null}
          onClose={() => setCreating(false)}
        />
      )}
    </div>
  );
}
