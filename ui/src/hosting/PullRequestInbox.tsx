import { useEffect, useState } from "react";
import type { HostingInboxPullRequest, HostingPrComparison } from "../bridge/hosting";
import { when } from "./hosting_text";
import { INBOX_ROLES, inbox, matchesRole, parseAuthors, useInbox, type InboxFilters, type InboxRole, type MergedMark } from "./inbox_store";
import { ComparisonFacts } from "./ComparisonFacts";
import { comparisonKey } from "./pr_comparisons";
import { PullRequestDetails } from "./PullRequestDetails";
import { openPullRequest, pullRequestKey, usePullRequestView } from "./pull_request_view_store";
import { labelColors } from "./pull_request_text";
import { ReviewerChip, StateBadge } from "./StateBadges";

function MergedBadge({ mark }: { mark: MergedMark }) {
  return (
    <span className="badge hosting-state hosting-state--ok" data-merged={mark.sha} title={`Merged into ${mark.targetBranchName} as ${mark.sha}, ${when(mark.mergedAt)}`}>
      merged <span className="mono">{mark.sha.slice(0, 7)}</span>
    </span>
  );
}

function InboxRow({
  row,
  chosen,
  comparison,
  merged,
}: {
  row: HostingInboxPullRequest;
  chosen: boolean;
  comparison: HostingPrComparison | undefined;
  merged: MergedMark | undefined;
}) {
  return (
    <li className={`hosting-pr${chosen ? " is-chosen" : ""}`} data-pull-request={`${row.repository}#${row.number}`}>
      <div className="hosting-pr__line">
        <span className="mono muted">
          {row.repository}#{row.number}
        </span>
        <button className="hosting-link hosting-pr__title" title="Show the pull request" onClick={() => openPullRequest(row)}>
          {row.title}
        </button>
        {row.draft && <span className="badge">draft</span>}
        {merged !== undefined && <MergedBadge mark={merged} />}
        {row.checks !== null && <StateBadge state={row.checks} prefix="checks " />}
        {row.reviewDecision !== null && <StateBadge state={row.reviewDecision} />}
      </div>
      <div className="hosting-pr__line">
        <span className="muted">
          {row.author} → <span className="mono">{row.baseRefName}</span> · updated {when(row.updatedAt)}
        </span>
        <span className="agent-added">+{row.additions}</span>
        <span className="agent-removed">−{row.deletions}</span>
        <ComparisonFacts comparison={comparison} target={row.baseRefName} />
        {row.labels.map((label) => (
          <span key={label.name} className="hosting-label" style={labelColors(label.color) ?? undefined}>
            {label.name}
          </span>
        ))}
        {row.reviewers.map((reviewer) => (
          <ReviewerChip key={reviewer.name} name={reviewer.name} verdict={reviewer.verdict} />
        ))}
        {!row.reviewersComplete && <span className="muted">…</span>}
      </div>
    </li>
  );
}

// The search word, authors and repository are typed; they apply on Enter.
function InboxFilterBar({ filters, organizations, role, loading }: { filters: InboxFilters; organizations: string[]; role: InboxRole; loading: boolean }) {
  const [search, setSearch] = useState(filters.search);
  const [authors, setAuthors] = useState(filters.authors.join(" "));
  const [repository, setRepository] = useState(filters.repository ?? "");
  const apply = (change: Partial<InboxFilters>) =>
    void inbox.reload({ ...filters, search, authors: parseAuthors(authors), repository: repository.trim() || null, ...change });
  return (
    <div className="hosting-filters">
      <div className="segmented" role="group" aria-label="State">
        <button className={`button button--small${!filters.closed ? " button--on" : ""}`} aria-pressed={!filters.closed} onClick={() => apply({ closed: false })}>
          Open
        </button>
        <button className={`button button--small${filters.closed ? " button--on" : ""}`} aria-pressed={filters.closed} onClick={() => apply({ closed: true })}>
          Closed
        </button>
      </div>
      <select aria-label="Role" value={role} onChange={(event) => inbox.setRole(event.target.value as InboxRole)}>
        {INBOX_ROLES.map((choice) => (
          <option key={choice.role} value={choice.role}>
            {choice.label}
          </option>
        ))}
      </select>
      <select
        aria-label="Organization"
        value={filters.organization ?? ""}
        onChange={(event) => {
          setRepository("");
          apply({ organization: event.target.value === "" ? null : event.target.value, repository: null });
        }}
      >
        <option value="">All organizations</option>
        {[...new Set([...organizations, ...(filters.organization ? [filters.organization] : [])])].map((organization) => (
          <option key={organization} value={organization}>
            {organization}
          </option>
        ))}
      </select>
      <input
        aria-label="Repository"
        placeholder={filters.organization === null ? "Repository (choose an organization)" : "Repository"}
        disabled={filters.organization === null}
        value={repository}
        onChange={(event) => setRepository(event.target.value)}
        onKeyDown={(event) => event.key === "Enter" && apply({})}
      />
      <input
        aria-label="Authors"
        placeholder="Authors (me, -bot)"
        title="Logins apart by commas or blanks; “me” is you; “-” before a login leaves its pull requests out. Enter applies."
        value={authors}
        onChange={(event) => setAuthors(event.target.value)}
        onKeyDown={(event) => event.key === "Enter" && apply({})}
      />
      <input
        aria-label="Search word"
        type="search"
        placeholder="Search word"
        value={search}
        onChange={(event) => setSearch(event.target.value)}
        onKeyDown={(event) => event.key === "Enter" && apply({})}
      />
      <button className="button button--small" disabled={loading} onClick={() => apply({})}>
        {loading ? "Loading…" : "Reload"}
      </button>
    </div>
  );
}

// The signed-in user's pull requests across repositories, page by page.
export function PullRequestInbox({ cwd }: { cwd: string }) {
  const state = useInbox();
  const open = usePullRequestView();
  useEffect(() => {
    if (inbox.store.get().viewer === null && !inbox.store.get().loading) void inbox.reload();
  }, []);
  const rows = state.rows.filter((row) => matchesRole(row, state.role));
  return (
    <div className="hosting-panel__lists">
      <section className="hosting-list hosting-inbox" aria-label="Pull request inbox">
        <InboxFilterBar filters={state.filters} organizations={state.organizations} role={state.role} loading={state.loading} />
        {state.error !== null && <pre className="error-text">{state.error}</pre>}
        {state.comparisonError !== null && <pre className="error-text">Could not compare the pull requests with their targets: {state.comparisonError}</pre>}
        {state.mergedError !== null && <pre className="error-text">Could not read the merged pull requests: {state.mergedError}</pre>}
        {state.loading && state.rows.length === 0 && <div className="progress-bar" />}
        {!state.loading && state.error === null && rows.length === 0 && (
          <p className="muted pad">{state.filters.closed ? "No closed pull requests" : "No open pull requests"}</p>
        )}
        {rows.length > 0 && (
          <ul className="hosting-pr-list">
            {rows.map((row) => {
              const key = pullRequestKey(row);
              const known = comparisonKey(row);
              return <InboxRow key={key} row={row} chosen={open.key === key} comparison={state.comparisons[known]} merged={state.merged[known]} />;
            })}
          </ul>
        )}
        <div className="hosting-inbox__foot">
          <span className="muted">
            {rows.length} shown{state.viewer !== null && ` · signed in as ${state.viewer}`}
          </span>
          {state.hasNextPage && (
            <button className="button button--small" disabled={state.loading} onClick={() => void inbox.more()}>
              {state.loading ? "Loading…" : "Load more"}
            </button>
          )}
        </div>
      </section>
      {open.pullRequest !== null && (
        <section className="hosting-list hosting-pr-pane">
          <PullRequestDetails cwd={cwd} />
        </section>
      )}
    </div>
  );
}
