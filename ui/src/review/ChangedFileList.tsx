import { useEffect, useRef } from "react";
import { workingTreeCommands } from "../bridge/working_tree";
import { FilePathLabel } from "../common/FilePathLabel";
import type { ChangedFile } from "../records";
import { act } from "../state/app_store";
import { nextListIndex } from "../state/list_navigation";
import type { RepositoryView } from "../state/repository_view";
import { configuredIde } from "../state/settings_store";

const STATUS_NAMES: Record<string, string> = {
  A: "added",
  D: "deleted",
  M: "modified",
  R: "renamed",
  C: "copied",
  T: "type changed",
  U: "unmerged",
};

export function ChangedFileList({
  view,
  files,
  selected,
}: {
  view: RepositoryView;
  files: ChangedFile[];
  selected: number;
}) {
  const list = useRef<HTMLUListElement>(null);
  useEffect(() => {
    list.current?.querySelector(".is-selected")?.scrollIntoView({ block: "nearest" });
  }, [selected]);
  const file = files[selected];
  if (files.length === 0) return <p className="muted pad">No changed files</p>;
  return (
    <div className="changed-files">
      <ul
        ref={list}
        className="file-list"
        role="listbox"
        aria-label="Changed files"
        tabIndex={0}
        onKeyDown={(event) => {
          const target = nextListIndex(event, selected, files.length, 10);
          if (target !== null) {
            event.preventDefault();
            view.review.selectFile(target);
          } else if (event.key === "Escape") {
            document.querySelector<HTMLElement>(".history__scroller")?.focus();
          }
        }}
      >
        {files.map((changed, index) => {
          const letter = changed.status.charAt(0);
          return (
            <li
              key={`${changed.oldPath ?? ""}\u0000${changed.path}`}
              role="option"
              aria-selected={index === selected}
              className={`file-row${index === selected ? " is-selected" : ""}`}
              onClick={() => view.review.selectFile(index)}
            >
              <span className={`file-row__status status--${letter}`} title={STATUS_NAMES[letter] ?? changed.status}>
                {letter}
              </span>
              <FilePathLabel path={changed.path} oldPath={changed.oldPath} />
              <span className="file-row__counts">
                {changed.binary ? (
                  <span className="muted">binary</span>
                ) : (
                  <>
                    {changed.additions !== null && <span className="added">+{changed.additions}</span>}
                    {changed.deletions !== null && <span className="removed"> −{changed.deletions}</span>}
                  </>
                )}
              </span>
            </li>
          );
        })}
      </ul>
      {file && (
        <div className="file-actions">
          <button
            className="button button--small"
            title="Open the file of the current checkout"
            onClick={() => void act(() => workingTreeCommands.openWorktreeFile(view.path, file.path, configuredIde()))}
          >
            Open
          </button>
          <button
            className="button button--small"
            title="Show the file in the file manager"
            onClick={() => void act(() => workingTreeCommands.revealWorktreeFile(view.path, file.path))}
          >
            Reveal
          </button>
        </div>
      )}
    </div>
  );
}
