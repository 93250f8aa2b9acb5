import { formatTime } from "../state/desktop_store";
import type { CommitDetails } from "../records";
import type { RepositoryView } from "../state/repository_view";
import type { ReviewSubject } from "../state/review_store";

function CommitLink({ view, id }: { view: RepositoryView; id: string }) {
  return (
    <button className="link mono" title="Show in the history" onClick={() => void view.reveal(id)}>
      {id.slice(0, 7)}
    </button>
  );
}

export function CommitHeader({
  view,
  details,
  subject,
}: {
  view: RepositoryView;
  details: CommitDetails;
  subject: ReviewSubject;
}) {
  const comparison = subject.kind === "comparison";
  // As Git wrote it: leading blank lines and trailing white space go, the
  // first line's indentation stays.
  const body = details.body.replace(/^(?:[ \t]*\n)+/, "").trimEnd();
  return (
    <header className="commit-header">
      <h1 className="commit-header__subject">{details.subject}</h1>
      {body !== "" && <pre className="commit-header__body">{body}</pre>}
      <dl className="commit-header__facts">
        {comparison ? (
          <>
            <dt>Base</dt>
            <dd>
              <CommitLink view={view} id={subject.base} />
            </dd>
            <dt>Target</dt>
            <dd>
              <CommitLink view={view} id={subject.target} />
            </dd>
          </>
        ) : (
          <>
            <dt>Author</dt>
            <dd>
              {details.authorName} <span className="muted">&lt;{details.authorEmail}&gt;</span>
              <span className="muted"> · {formatTime(details.authoredAt)}</span>
            </dd>
            {(details.committerName !== details.authorName || details.committedAt !== details.authoredAt) && (
              <>
                <dt>Committer</dt>
                <dd>
                  {details.committerName} <span className="muted">· {formatTime(details.committedAt)}</span>
                </dd>
              </>
            )}
            {subject.kind === "stash" && (
              <>
                <dt>Stash</dt>
                <dd className="mono selectable">{subject.reference}</dd>
              </>
            )}
            <dt>Commit</dt>
            <dd className="mono selectable">{details.id}</dd>
            {details.parents.length > 0 && (
              <>
                <dt>{details.parents.length > 1 ? "Parents" : "Parent"}</dt>
                <dd className="commit-header__parents">
                  {details.parents.map((parent) => (
                    <span key={parent}>
                      <CommitLink view={view} id={parent} />
                      {details.parents.length > 1 && subject.kind === "commit" && (
                        <label className="compare-parent" title="Show the changes against this parent">
                          <input
                            type="radio"
                            name="compared-parent"
                            checked={details.comparedParent === parent}
                            onChange={() => view.review.compareWithParent(parent)}
                          />
                        </label>
                      )}
                    </span>
                  ))}
                </dd>
              </>
            )}
            {details.signature.status !== "" && details.signature.status !== "N" && (
              <>
                <dt>Signature</dt>
                <dd>
                  {details.signature.status}
                  {details.signature.signer !== null && ` · ${details.signature.signer}`}
                </dd>
              </>
            )}
          </>
        )}
      </dl>
      {details.notes !== null && <pre className="commit-header__notes">{details.notes}</pre>}
      <p className="commit-header__totals">
        {details.files.length} {details.files.length === 1 ? "file" : "files"}
        <span className="added"> +{details.additions}</span>
        <span className="removed"> −{details.deletions}</span>
      </p>
    </header>
  );
}
