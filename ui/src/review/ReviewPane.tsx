import { ChangedFileList } from "./ChangedFileList";
import { CommitHeader } from "./CommitHeader";
import { FileDiff } from "./FileDiff";
import type { RepositoryView } from "../state/repository_view";
import { useStore } from "../state/store";
import { WorkingTreePanel } from "../working_tree/WorkingTreePanel";

export function ReviewPane({ view }: { view: RepositoryView }) {
  const pane = useStore(view.pane);
  if (pane.mode === "workingTree") return <WorkingTreePanel view={view} />;
  return <CommitReview view={view} />;
}

function CommitReview({ view }: { view: RepositoryView }) {
  const review = useStore(view.review);
  if (review.subject === null) {
    return (
      <section className="review review--empty" aria-label="Review">
        <p className="muted">Select a commit to see its changes. Ctrl+click a second commit to compare the two.</p>
      </section>
    );
  }
  return (
    <section className="review" aria-label="Review">
      {review.detailsError !== null && <pre className="error-text">{review.detailsError}</pre>}
      {review.details === null ? (
        review.detailsLoading && <div className="progress-bar" />
      ) : (
        <>
          <CommitHeader view={view} details={review.details} subject={review.subject} />
          <ChangedFileList view={view} files={review.details.files} selected={review.fileIndex} />
          <FileDiff view={view} review={review} />
        </>
      )}
    </section>
  );
}
