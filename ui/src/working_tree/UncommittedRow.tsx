import type { RepositoryView } from "../state/repository_view";
import { useStore } from "../state/store";
import { changeLists } from "./status_lists";

// The "Uncommitted changes" row above the history while the tree is dirty,
// or while its status could not be read (choosing it shows why); choosing it
// turns the review pane into the working-tree view.
export function UncommittedRow({ view }: { view: RepositoryView }) {
  const tree = useStore(view.workingTree);
  const pane = useStore(view.pane);
  const entries = tree.entries ?? [];
  const lists = changeLists(entries);
  const count = new Set(
    [...lists.conflicted, ...lists.staged, ...lists.unstaged, ...lists.untracked].map((entry) => entry.path),
  ).size;
  const unread = tree.statusError !== null;
  if (count === 0 && !unread && pane.mode !== "workingTree") return null;
  const chosen = pane.mode === "workingTree";
  return (
    <div
      className={`uncommitted-row${chosen ? " is-selected" : ""}`}
      role="button"
      tabIndex={0}
      aria-pressed={chosen}
      onClick={() => view.showWorkingTree()}
      onKeyDown={(event) => {
        if (event.key === "Enter" || event.key === " ") {
          event.preventDefault();
          view.showWorkingTree();
        }
      }}
    >
      <span className="uncommitted-row__dot" aria-hidden="true" />
      <span className="uncommitted-row__title">Uncommitted changes</span>
      <span className="uncommitted-row__counts muted" title={tree.statusError ?? undefined}>
        {unread
          ? "Could not be read"
          : count === 0
          ? "No changes"
          : [
              lists.conflicted.length > 0 && `${lists.conflicted.length} conflicted`,
              lists.staged.length > 0 && `${lists.staged.length} staged`,
              lists.unstaged.length > 0 && `${lists.unstaged.length} unstaged`,
              lists.untracked.length > 0 && `${lists.untracked.length} untracked`,
            ]
              .filter(Boolean)
              .join(" · ")}
      </span>
    </div>
  );
}
