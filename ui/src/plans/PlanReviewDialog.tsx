import { Dialog } from "../common/Dialog";
import { useEffect, useRef } from "react";
import type { PlanCommit } from "../action_records";
import type { ChangedFile } from "../records";
import { useStore } from "../state/store";
import { canConfirm, chooseOption, closeReview, confirmReview, reviewStore, takeWay } from "./plan_review_store";
import { short, type ReviewContent } from "./review_model";

// A plan can hold tens of thousands of commits or files; the dialog lists the first of them and counts the rest.
const LISTED = 500;

function More({ total }: { total: number }) {
  if (total <= LISTED) return null;
  return <li className="muted">… and {(total - LISTED).toLocaleString()} more</li>;
}

function CommitList({ heading, commits }: { heading: string; commits: PlanCommit[] }) {
  return (
    <div className="plan-review__block">
      <h3>{heading}</h3>
      <ul className="plan-review__commits">
        {commits.slice(0, LISTED).map((commit) => (
          <li key={commit.id} data-commit={commit.id}>
            <span className="mono muted">{short(commit.id)}</span> {commit.subject}
          </li>
        ))}
        <More total={commits.length} />
      </ul>
    </div>
  );
}

function FileList({ files, additions, deletions }: { files: ChangedFile[]; additions: number; deletions: number }) {
  return (
    <div className="plan-review__block">
      <h3>
        Files ({files.length}) <span className="added">+{additions}</span> <span className="removed">−{deletions}</span>
      </h3>
      <ul className="plan-review__files">
        {files.slice(0, LISTED).map((file) => (
          <li key={`${file.oldPath ?? ""}>${file.path}`}>
            <span className={`file-row__status status--${file.status.charAt(0)}`}>{file.status.charAt(0)}</span>
            <span className="plan-review__path mono">{file.oldPath ? `${file.oldPath} → ${file.path}` : file.path}</span>
            <span className="file-row__counts">
              {file.binary ? (
                "binary"
              ) : (
                <>
                  <span className="added">+{file.additions ?? 0}</span> <span className="removed">−{file.deletions ?? 0}</span>
                </>
              )}
            </span>
          </li>
        ))}
        <More total={files.length} />
      </ul>
    </div>
  );
}

function Content({ content }: { content: ReviewContent }) {
  return (
    <>
      {content.lines.map((line, index) => (
        <p key={index} className="plan-review__line">
          {line}
        </p>
      ))}
      {content.warnings.map((warning, index) => (
        <p key={`w${index}`} className="plan-review__warning" role="note">
          {warning}
        </p>
      ))}
      {content.dirty && (
        <div className={`plan-review__block${content.dirty.blocking ? " plan-review__block--blocking" : ""}`}>
          <h3>
            {content.dirty.blocking
              ? "Local changes block this action: commit, stash or discard them first"
              : "Local changes"}
          </h3>
          <ul className="plan-review__paths mono">
            {content.dirty.paths.map((path) => (
              <li key={path}>{path}</li>
            ))}
          </ul>
        </div>
      )}
      {content.commits && <CommitList {...content.commits} />}
      {content.files && <FileList {...content.files} />}
      {content.copy && (
        <div className="plan-review__block">
          <h3>{content.copy.label}</h3>
          <div className="plan-review__copy">
            <code className="selectable">{content.copy.text}</code>
            <button
              type="button"
              className="button button--tiny"
              title="Copy the command"
              onClick={() => void navigator.clipboard?.writeText(content.copy?.text ?? "")}
            >
              Copy
            </button>
          </div>
        </div>
      )}
    </>
  );
}

// The review of the open plan: what it will do, the choices it allows, and
// the action's failure in full. Enter runs the chosen option; Escape closes.
export function PlanReviewDialog() {
  const { session } = useStore(reviewStore);
  const confirm = useRef<HTMLButtonElement>(null);
  const ready = session?.status === "ready";
  useEffect(() => {
    if (ready) requestAnimationFrame(() => confirm.current?.focus());
  }, [ready]);
  if (session === null) return null;
  const chosen = session.choices[session.choice];
  const running = session.status === "running";
  return (
    <Dialog
      label={session.title}
      className="plan-review"
      busy={session.status !== "ready"}
      onClose={closeReview}
      onSubmit={() => void confirmReview()}
    >
      <div className="dialog__head">
        <h2>{session.title}</h2>
      </div>
      {session.status !== "ready" && <div className="progress-bar" />}
      {session.replanned !== null && (
        <div className="plan-review__replanned" role="status">
          <p>The repository changed since this was planned, so it was planned again:</p>
          <pre className="selectable">{session.replanned}</pre>
        </div>
      )}
      {session.status === "planning" && session.content === null && <p className="muted">Planning…</p>}
      {session.content && (
        <div className="dialog__section plan-review__content">
          <Content content={session.content} />
        </div>
      )}
      {session.nothingToDo !== null && session.status === "ready" && (
        <p className="plan-review__nothing">{session.nothingToDo}</p>
      )}
      {session.choices.length > 1 && (
        <fieldset className="plan-review__choices" disabled={session.status !== "ready"}>
          <legend>How</legend>
          {session.choices.map((choice, index) => (
            <label key={index} className="plan-review__choice">
              <input
                type="radio"
                name="plan-choice"
                checked={index === session.choice}
                onChange={() => chooseOption(index)}
              />
              <span className={choice.danger ? "button--danger-text" : undefined}>{choice.label}</span>
              {choice.detail !== "" && <span className="muted">{choice.detail}</span>}
            </label>
          ))}
        </fieldset>
      )}
      {session.choices.length === 1 && chosen.detail !== "" && <p className="muted">{chosen.detail}</p>}
      {session.error !== null && (
        <pre className="error-text selectable" role="alert">
          {session.error}
        </pre>
      )}
      {session.ways.length > 0 && (
        <ul className="plan-review__ways" aria-label="Ways forward">
          {session.ways.map((way, index) => (
            <li key={index}>
              <button type="button" className="button" disabled={session.status !== "ready"} onClick={() => void takeWay(index)}>
                {way.label}
              </button>
              {way.detail !== "" && <span className="muted">{way.detail}</span>}
            </li>
          ))}
        </ul>
      )}
      <div className="dialog__buttons">
        <button type="button" className="button" disabled={running} onClick={closeReview}>
          {session.choices.length === 0 && session.status === "ready" ? "Close" : "Cancel"}
        </button>
        {chosen && (
          <button
            ref={confirm}
            type="submit"
            className={`button ${chosen.danger ? "button--danger" : "button--primary"}`}
            disabled={!canConfirm(session)}
          >
            {running ? `${chosen.label}…` : chosen.label}
          </button>
        )}
      </div>
    </Dialog>
  );
}
