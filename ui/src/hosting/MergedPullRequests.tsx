import { useState } from "react";
import type { MergedPullRequest } from "../bridge/hosting";
import { openOnGitHub, when } from "./hosting_text";
import { mergedSearch, useMergedSearch } from "./repository_pull_requests_store";

function MergedRow({ slug, pull }: { slug: string; pull: MergedPullRequest }) {
  const fork = pull.merged.sourceRepository !== null && pull.merged.sourceRepository.toLowerCase() !== slug.toLowerCase();
  return (
    <li className="agent-list__item" data-merged-pull-request={pull.number}>
      <span className="mono muted">#{pull.number}</span>
      <button className="hosting-link agent-list__title" title="Open on GitHub" onClick={() => openOnGitHub(pull.url)}>
        {pull.title}
      </button>
      <span className="badge hosting-state hosting-state--ok" title={`Merged as ${pull.merged.sha}`}>
        merged <span className="mono">{pull.merged.sha.slice(0, 7)}</span>
      </span>
      <span className="muted">{pull.author}</span>
      <span className="mono muted">
        {fork && `${pull.merged.sourceRepository}:`}
        {pull.branch} → {pull.targetBranchName}
      </span>
      <span className="muted">{when(pull.merged.mergedAt)}</span>
    </li>
  );
}

// The repository's pull requests merged between two days, page by page.
export function MergedPullRequests({ slug }: { slug: string }) {
  const state = useMergedSearch();
  const [sinceDay, setSinceDay] = useState(state.sinceDay);
  const [untilDay, setUntilDay] = useState(state.untilDay);
  const shown = state.slug === slug;
  return (
    <section className="hosting-merged" aria-label="Merged pull requests">
      <form
        className="hosting-filters"
        onSubmit={(event) => {
          event.preventDefault();
          void mergedSearch.search(slug, sinceDay, untilDay);
        }}
      >
        <strong>Merged</strong>
        <label>
          from <input type="date" aria-label="Merged from" value={sinceDay} onChange={(event) => setSinceDay(event.target.value)} />
        </label>
        <label>
          to <input type="date" aria-label="Merged until" value={untilDay} onChange={(event) => setUntilDay(event.target.value)} />
        </label>
        <span className="muted">(UTC days)</span>
        <button type="submit" className="button button--small" disabled={shown && state.loading}>
          {shown && state.loading && state.rows.length === 0 ? "Searching…" : "Search"}
        </button>
      </form>
      {shown && state.error !== null && <pre className="error-text">{state.error}</pre>}
      {shown && state.loading && state.rows.length === 0 && <div className="progress-bar" />}
      {shown && state.searched && state.rows.length === 0 && <p className="muted pad">No pull requests merged in these days</p>}
      {shown && state.rows.length > 0 && (
        <ul className="agent-list">
          {state.rows.map((pull) => (
            <MergedRow key={pull.number} slug={slug} pull={pull} />
          ))}
        </ul>
      )}
      {shown && !state.recordsComplete && (
        <p className="muted pad">Some merged pull requests are left out: GitHub's answer about their commits could not be checked.</p>
      )}
      {shown && state.nextCursor !== null && (
        <div className="hosting-inbox__foot">
          <span className="muted">{state.rows.length} shown</span>
          <button className="button button--small" disabled={state.loading} onClick={() => void mergedSearch.more()}>
            {state.loading ? "Loading…" : "Load more"}
          </button>
        </div>
      )}
    </section>
  );
}
