import { useState } from "react";
import { HostedMarkdown } from "./HostedMarkdown";
import { PatchLines } from "../common/PatchView";
import type { PrFiles } from "../bridge/hosting";
import { openOnGitHub } from "./hosting_text";
import { PrWorktreeDialog } from "./PrWorktreeDialog";
import { ReviewerChip, StateBadge } from "./StateBadges";
import { chooseFile, closePullRequest, refreshPullRequest, showTab, usePullRequestView } from "./pull_request_view_store";

function FilesTab({ files, chosen }: { files: PrFiles; chosen: string | null }) {
  const file = files.files.find((candidate) => candidate.path === chosen) ?? null;
  return (
    <div className="hosting-pr-files">
      <ul className="hosting-pr-files__list" aria-label="Changed files">
        {files.files.map((candidate) => (
          <li key={candidate.path}>
            <button
              className={`hosting-link${candidate.path === chosen ? " is-chosen" : ""}`}
              title={candidate.oldPath !== null ? `${candidate.oldPath} → ${candidate.path}` : candidate.path}
              onClick={() => chooseFile(candidate.path)}
            >
              <span className="muted">{candidate.status}</span> <span className="mono">{candidate.path}</span>{" "}
              <span className="agent-added">+{candidate.additions}</span> <span className="agent-removed">−{candidate.deletions}</span>
            </button>
          </li>
        ))}
        {!files.complete && <li className="muted">GitHub listed {files.files.length} of {files.totalCount} files.</li>}
      </ul>
      <div className="hosting-pr-files__patch">
        {file === null ? (
          <p className="muted pad">No file chosen</p>
        ) : !file.patchAvailable ? (
          <p className="muted pad">{file.unavailableReason ?? "GitHub shows no diff for this file."}</p>
        ) : (
          <>
            {!file.patchComplete && <p className="muted pad">Only the start of this diff is shown.</p>}
            <PatchLines lines={file.patch} label={`Changes of ${file.path}`} />
          </>
        )}
      </div>
    </div>
  );
}

// One pull request: its description, state, reviewers and unresolved
// threads, its files, and a worktree for its head.
export function PullRequestDetails({ cwd }: { cwd: string }) {
  const view = usePullRequestView();
  const [checkingOut, setCheckingOut] = useState(false);
  const row = view.pullRequest;
  if (row === null) return null;
  const details = view.details;
  return (
    <article className="hosting-pr-details" aria-label="Pull request">
      <div className="hosting-panel__bar">
        <span className="mono muted">
          {row.repository}#{row.number}
        </span>
        <strong className="hosting-pr-details__title">{details?.title ?? row.title}</strong>
        <span className="title-bar__spacer" />
        <button className="button button--small" disabled={details === null || details.state.toUpperCase() !== "OPEN"} onClick={() => setCheckingOut(true)}>
          Check out in a new worktree
        </button>
        <button className="button button--small" disabled={details === null && view.detailsError === null} onClick={() => void refreshPullRequest()}>
          Refresh
        </button>
        <button className="button button--small" onClick={() => openOnGitHub(row.url)}>
          Open on GitHub
        </button>
        <button className="button button--small" onClick={closePullRequest}>
          Close
        </button>
      </div>
      {details === null && view.detailsError === null && <div className="progress-bar" />}
      {view.detailsError !== null && <pre className="error-text">{view.detailsError}</pre>}
      {details !== null && (
        <div className="hosting-pr-details__facts">
          <span>
            <span className="mono">{details.headBranch}</span> → <span className="mono">{details.baseBranch}</span>
          </span>
          <StateBadge state={details.state} />
          {details.draft && <span className="badge">draft</span>}
          {details.checks !== null && <StateBadge state={details.checks} prefix="checks " />}
          {details.reviewDecision !== null && <StateBadge state={details.reviewDecision} />}
          <span className="muted">{details.mergeable.toLowerCase()}</span>
          {details.behindBy !== null && details.behindBy > 0 && <span className="muted">{details.behindBy} behind {details.baseBranch}</span>}
          {details.updatedSinceReview === true && <span className="muted">changed since the last review</span>}
          {details.reviewers.map((reviewer) => (
            <ReviewerChip key={reviewer.name} name={reviewer.name} verdict={reviewer.verdict} />
          ))}
        </div>
      )}
      {view.tickets !== null && view.tickets.tickets.length > 0 && (
        <div className="hosting-pr-details__facts">
          <span className="muted">Closes</span>
          {view.tickets.tickets.map((ticket) => (
            <button key={ticket.key} className="hosting-link hosting-ticket" title={ticket.title} onClick={() => openOnGitHub(ticket.url)}>
              {ticket.key} {ticket.title}
            </button>
          ))}
        </div>
      )}
      <div className="hosting-tabs" role="tablist">
        {(["conversation", "files"] as const).map((tab) => (
          <button key={tab} role="tab" aria-selected={view.tab === tab} className={`tab${view.tab === tab ? " tab--active" : ""}`} onClick={() => void showTab(tab)}>
            {tab === "conversation" ? "Conversation" : "Files"}
          </button>
        ))}
      </div>
      {view.tab === "conversation" && details !== null && (
        <div className="hosting-pr-details__conversation">
          {details.body.trim() === "" ? <p className="muted pad">No description</p> : <HostedMarkdown text={details.body} />}
          <h3 className="agent-panel__heading">Unresolved threads ({details.threads.length})</h3>
          {details.threads.map((thread) => (
            <section key={thread.id} className="hosting-thread" aria-label={`Thread on ${thread.path}`}>
              <div className="mono muted">
                {thread.path}
                {thread.line !== null && `:${thread.line}`}
                {thread.outdated && " (outdated)"}
              </div>
              {thread.comments.map((comment, at) => (
                <div key={at} className="hosting-comment">
                  <strong>{comment.author}</strong>
                  <HostedMarkdown text={comment.body} />
                </div>
              ))}
              {!thread.complete && <p className="muted">More comments on GitHub.</p>}
            </section>
          ))}
          {!details.threadsComplete && <p className="muted">More threads on GitHub.</p>}
        </div>
      )}
      {view.tab === "files" && (
        <>
          {view.filesError !== null && <pre className="error-text">{view.filesError}</pre>}
          {view.files === null && view.filesError === null && <div className="progress-bar" />}
          {view.files !== null && <FilesTab files={view.files} chosen={view.chosenFile} />}
        </>
      )}
      {checkingOut && details !== null && (
        <PrWorktreeDialog cwd={cwd} repository={row.repository} number={row.number} headSha={details.headSha} headBranch={details.headBranch} onClose={() => setCheckingOut(false)} />
      )}
    </article>
  );
}
