import { useVirtualizer } from "@tanstack/react-virtual";
import { useRef } from "react";
import type { LineBlame, PatchLine, PatchWhitespace } from "./records";
import type { RepositoryView } from "./state/repository_view";
import type { ReviewState } from "./state/review_store";

const LINE_HEIGHT = 19;

const CONTEXT_CHOICES = [3, 10, 25, 100000];

function blameText(blame: LineBlame | undefined): string {
  if (!blame) return "";
  return `${blame.commit.slice(0, 7)} ${blame.authorName}`;
}

function blameTitle(blame: LineBlame | undefined): string | undefined {
  if (!blame) return undefined;
  return `${blame.commit}\n${blame.authorName}, ${new Date(blame.authoredAt * 1000).toLocaleString()}\n${blame.subject}`;
}

function PatchLines({
  lines,
  blameShown,
  newBlame,
  oldBlame,
}: {
  lines: PatchLine[];
  blameShown: boolean;
  newBlame: ReadonlyMap<number, LineBlame>;
  oldBlame: ReadonlyMap<number, LineBlame>;
}) {
  const scroller = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: lines.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => LINE_HEIGHT,
    overscan: 30,
  });
  return (
    <div ref={scroller} className="patch" tabIndex={0} aria-label="Patch">
      <div className="patch__canvas" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((item) => {
          const line = lines[item.index];
          const blame =
            line.kind === "deletion" && line.oldLine !== null
              ? oldBlame.get(line.oldLine)
              : line.newLine !== null
                ? newBlame.get(line.newLine)
                : undefined;
          return (
            <div
              key={item.index}
              className={`patch-line patch-line--${line.kind}`}
              style={{ transform: `translateY(${item.start}px)` }}
            >
              <span className="patch-line__number">{line.oldLine ?? ""}</span>
              <span className="patch-line__number">{line.newLine ?? ""}</span>
              {blameShown && (
                <span className="patch-line__blame" title={blameTitle(blame)}>
                  {blameText(blame)}
                </span>
              )}
              <span className="patch-line__content">{line.content}</span>
            </div>
          );
        })}
      </div>
    </div>
  );
}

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
        <label title="How white space changes are shown">
          <select
            aria-label="White space"
            value={review.whitespace}
            onChange={(event) =>
              view.review.setPatchOptions({ whitespace: event.target.value as PatchWhitespace })
            }
          >
            <option value="show">Show white space</option>
            <option value="ignoreChanges">Ignore space changes</option>
            <option value="ignoreAll">Ignore all space</option>
          </select>
        </label>
        <label title="Unchanged lines around each change">
          <select
            aria-label="Context lines"
            value={review.contextLines}
            onChange={(event) => view.review.setPatchOptions({ contextLines: Number(event.target.value) })}
          >
            {CONTEXT_CHOICES.map((lines) => (
              <option key={lines} value={lines}>
                {lines === 100000 ? "Whole file" : `${lines} lines`}
              </option>
            ))}
          </select>
        </label>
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
