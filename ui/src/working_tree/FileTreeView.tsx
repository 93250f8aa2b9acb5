import { useVirtualizer } from "@tanstack/react-virtual";
import { useRef } from "react";
import type { RepositoryFileEntry, WorkingTreeEntry } from "../records";
import { addToGitignore, createFile, createFolder, deleteEntry, renameEntry } from "./file_actions";
import { fileTreeRows } from "./file_tree";
import { RowMenu } from "./RowMenu";
import { listsOf } from "./status_lists";
import type { WorkingTreeStore } from "./working_tree_store";

const ROW_HEIGHT = 24;

const STATE_LETTERS = { clean: "", modified: "M", added: "A", ignored: "!", deleted: "D" } as const;

// Every file Git knows of, as folders and files; changed files open their diff.
export function FileTreeView({
  store,
  entries,
  status,
  collapsed,
  chosenPath,
}: {
  store: WorkingTreeStore;
  entries: RepositoryFileEntry[];
  status: WorkingTreeEntry[];
  collapsed: ReadonlySet<string>;
  chosenPath: string | null;
}) {
  const rows = fileTreeRows(entries, collapsed);
  const scroller = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 20,
  });
  // A changed file opens its diff; an unchanged one shows its lines, which
  // the inline edits can change.
  const open = (path: string) => {
    const entry = status.find((candidate) => candidate.path === path);
    const list = entry ? listsOf(entry)[0] : undefined;
    store.chooseFile({ path, list: list ?? "unstaged", fromTree: true });
  };
  return (
    <div className="file-tree">
      <div className="file-tree__toolbar">
        <button className="button button--small" onClick={() => void createFile(store, "")}>
          New file
        </button>
        <button className="button button--small" onClick={() => void createFolder(store, "")}>
          New folder
        </button>
      </div>
      {rows.length === 0 && <p className="muted pad">No files</p>}
      <div ref={scroller} className="file-tree__scroller" role="tree" aria-label="Repository files">
        <div style={{ height: virtualizer.getTotalSize(), position: "relative" }}>
          {virtualizer.getVirtualItems().map((item) => {
            const row = rows[item.index];
            const menu = row.folder
              ? [
                  { label: "New file here", run: () => void createFile(store, row.path) },
                  { label: "New folder here", run: () => void createFolder(store, row.path) },
                  { label: "Rename or move", run: () => void renameEntry(store, row.path) },
                  { label: "Delete empty folder", run: () => void deleteEntry(store, row.path, true) },
                ]
              : [
                  { label: "Rename or move", run: () => void renameEntry(store, row.path) },
                  { label: "Delete file", run: () => void deleteEntry(store, row.path, false) },
                  ...(row.state !== "ignored"
                    ? [{ label: "Add to .gitignore", run: () => void addToGitignore(store, row.path) }]
                    : []),
                ];
            return (
              <div
                key={row.path}
                role="treeitem"
                aria-expanded={row.folder ? !collapsed.has(row.path) : undefined}
                aria-selected={!row.folder && row.path === chosenPath}
                className={`file-row tree-row tree-row--${row.state ?? "folder"}${!row.folder && row.path === chosenPath ? " is-selected" : ""}`}
                style={{ transform: `translateY(${item.start}px)`, paddingLeft: 12 + row.depth * 14 }}
                onClick={() => (row.folder ? store.toggleFolder(row.path) : open(row.path))}
              >
                <span className="tree-row__icon" aria-hidden="true">
                  {row.folder ? (collapsed.has(row.path) ? "▸" : "▾") : ""}
                </span>
                <span className="tree-row__name">{row.name}</span>
                {row.state !== null && row.state !== "clean" && (
                  <span className={`tree-row__state tree-state--${row.state}`} title={row.state}>
                    {STATE_LETTERS[row.state]}
                  </span>
                )}
                <span className="change-row__actions" onClick={(event) => event.stopPropagation()}>
                  <RowMenu label={`Actions for ${row.path}`} items={menu} />
                </span>
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}
