import { FilePathLabel } from "../common/FilePathLabel";
import type { WorkingTreeEntry } from "../records";
import { nextListIndex } from "../state/list_navigation";
import {
  addToGitignore,
  discardFile,
  openMergeTool,
  stageAll,
  stagePaths,
  unstagePaths,
  untrackPaths,
} from "./file_actions";
import { RowMenu } from "./RowMenu";
import {
  CHANGE_LISTS,
  type ChangeList,
  changeLists,
  LIST_TITLES,
  lineCounts,
  statusLetter,
} from "./status_lists";
import type { ChosenFile, WorkingTreeStore } from "./working_tree_store";

interface Row {
  entry: WorkingTreeEntry;
  list: ChangeList;
}

// Space on a file: stage what is unstaged or untracked, unstage what is staged.
function toggleStaged(store: WorkingTreeStore, row: Row) {
  if (row.list === "staged") void unstagePaths(store, [row.entry.path]);
  else if (row.list !== "conflicted") void stagePaths(store, [row.entry.path]);
}

function EntryRow({ store, row, chosen }: { store: WorkingTreeStore; row: Row; chosen: boolean }) {
  const { entry, list } = row;
  const [additions, deletions] = lineCounts(entry, list);
  const letter = statusLetter(entry, list);
  const menu = [
    ...(list === "conflicted"
      ? [{ label: "Open merge tool", run: () => void openMergeTool(store, entry.path) }]
      : []),
    ...(list !== "untracked" && list !== "conflicted"
      ? [{ label: "Untrack (keep the file)", run: () => void untrackPaths(store, [entry.path]) }]
      : []),
    { label: "Add to .gitignore", run: () => void addToGitignore(store, entry.path) },
  ];
  return (
    <li
      role="option"
      aria-selected={chosen}
      data-path={entry.path}
      data-list={list}
      className={`file-row change-row${chosen ? " is-selected" : ""}`}
      onClick={() => store.chooseFile({ path: entry.path, list })}
    >
      <span className={`file-row__status status--${letter.charAt(0) || "M"}`}>{letter}</span>
      <FilePathLabel path={entry.path} oldPath={entry.oldPath} />
      <span className="file-row__counts">
        {additions !== null && <span className="added">+{additions}</span>}
        {deletions !== null && <span className="removed"> −{deletions}</span>}
      </span>
      <span className="change-row__actions" onClick={(event) => event.stopPropagation()}>
        {(list === "unstaged" || list === "untracked") && (
          <button
            className="button button--small"
            title="Discard the changes of this file"
            onClick={() => void discardFile(store, entry)}
          >
            Discard
          </button>
        )}
        {list === "staged" ? (
          <button className="button button--small" title="Unstage (Space)" onClick={() => void unstagePaths(store, [entry.path])}>
            Unstage
          </button>
        ) : list === "conflicted" ? (
          <button
            className="button button--small"
            title="Stage the file to mark its conflict resolved"
            onClick={() => void stagePaths(store, [entry.path])}
          >
            Mark resolved
          </button>
        ) : (
          <button className="button button--small" title="Stage (Space)" onClick={() => void stagePaths(store, [entry.path])}>
            Stage
          </button>
        )}
        <RowMenu label={`More actions for ${entry.path}`} items={menu} />
      </span>
    </li>
  );
}

function listAction(store: WorkingTreeStore, list: ChangeList, entries: WorkingTreeEntry[]) {
  if (list === "staged") {
    return (
      <button
        className="button button--small"
        onClick={() => void unstagePaths(store, entries.map((entry) => entry.path))}
      >
        Unstage all
      </button>
    );
  }
  if (list === "unstaged" || list === "untracked") {
    return (
      <button className="button button--small" onClick={() => void stagePaths(store, entries.map((entry) => entry.path))}>
        Stage all
      </button>
    );
  }
  return null;
}

export function ChangeLists({
  store,
  entries,
  file,
}: {
  store: WorkingTreeStore;
  entries: WorkingTreeEntry[];
  file: ChosenFile | null;
}) {
  const lists = changeLists(entries);
  const rows: Row[] = CHANGE_LISTS.flatMap((list) => lists[list].map((entry) => ({ entry, list })));
  const chosenIndex = rows.findIndex((row) => row.entry.path === file?.path && row.list === file?.list);
  if (rows.length === 0) return <p className="muted pad">No changes</p>;
  return (
    <div
      className="change-lists"
      role="listbox"
      aria-label="Working-tree changes"
      tabIndex={0}
      onKeyDown={(event) => {
        const target = nextListIndex(event, chosenIndex, rows.length, 10);
        if (target !== null) {
          event.preventDefault();
          store.chooseFile({ path: rows[target].entry.path, list: rows[target].list });
        } else if (event.key === " " && chosenIndex >= 0) {
          event.preventDefault();
          toggleStaged(store, rows[chosenIndex]);
        }
      }}
    >
      {CHANGE_LISTS.filter((list) => lists[list].length > 0).map((list) => (
        <section key={list} className={`change-list change-list--${list}`} aria-label={LIST_TITLES[list]}>
          <header className="change-list__head">
            <span>
              {LIST_TITLES[list]} <span className="muted">{lists[list].length}</span>
            </span>
            {listAction(store, list, lists[list])}
          </header>
          <ul className="file-list">
            {lists[list].map((entry) => (
              <EntryRow
                key={entry.path}
                store={store}
                row={{ entry, list }}
                chosen={file?.path === entry.path && file.list === list}
              />
            ))}
          </ul>
        </section>
      ))}
      <div className="change-lists__footer">
        <button className="button button--small" title="Stage every change" onClick={() => void stageAll(store)}>
          Stage everything
        </button>
      </div>
    </div>
  );
}
