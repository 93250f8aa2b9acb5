import { PatchNotes } from "../common/PatchNotes";
import { PatchLines, PatchOptionsBar } from "../common/PatchView";
import type { RepositoryView } from "../state/repository_view";
import type { ReviewState } from "../state/review_store";

export function FileDiff({ view, review }: { view: RepositoryView; review: ReviewState }) {
  const file = review.details?.files[review.fileIndex];
  if (!file) return <p className="muted pad">Select a file to see its patch</p>;
  const patch = review.patch;
  const oldBlame = new Map((patch?.lineBlame ?? []).map((blame) => [blame.line, blame]));
  return (
    <div className="file-diff">
      <div className="file-diff__toolbar">
        <span className="file-diff__path mono" title={file.path}>
          {file.path}
        </span>
        <PatchOptionsBar
          whitespace={review.whitespace}
          contextLines={review.contextLines}
          onChange={(change) => view.review.setPatchOptions(change)}
        />
        <label title="Show who last changed each line">
          <input
            type="checkbox"
            checked={review.blameShown}
            onChange={(event) => view.review.setPatchOptions({ blameShown: event.target.checked })}
          />
          Blame
        </label>
      </div>
      {review.preview && (
        <figure className="image-preview">
          {review.preview.url !== null ? (
            <img src={review.preview.url} alt={file.path} />
          ) : (
            <pre className="error-text">{review.preview.error}</pre>
          )}
          <figcaption className="muted">Current checkout</figcaption>
        </figure>
      )}
      {review.patchError !== null && <pre className="error-text">{review.patchError}</pre>}
      <PatchNotes patch={patch} />
      {review.blameError !== null && review.blameShown && <pre className="error-text">{review.blameError}</pre>}
      {patch === null ? (
        review.patchLoading && <div className="progress-bar" />
      ) : patch.binary ? (
        <p className="muted pad">Binary file: no text patch ({patch.byteCount} bytes of patch output)</p>
      ) : patch.truncated ? (
        <p className="muted pad">
          This patch is {patch.byteCount} bytes long, more than the 524,288 bytes that are shown.
        </p>
      ) : (
        <PatchLines
          key={`${patch.commit}:${patch.path}`}
          lines={patch.lines}
          blameShown={review.blameShown}
          newBlame={review.blame}
          oldBlame={oldBlame}
        />
      )}
    </div>
  );
}
