import { useEffect, useRef } from "react";
import type { RepositoryView } from "../state/repository_view";
import { appStore } from "../state/app_store";
import { useSelected, useStore } from "../state/store";
import { ChangeLists } from "./ChangeLists";
import { CommitComposer } from "./CommitComposer";
import { ConflictView } from "./ConflictView";
import { discardAll } from "./file_actions";
import { FileTreeView } from "./FileTreeView";
import { MoveChangesControl } from "./MoveChangesControl";
import { cleanFilterNote } from "./clean_filter_note";
import { changeLists, hasChanges } from "./status_lists";
import { WorkingTreeDiff } from "./WorkingTreeDiff";

// The review pane for "Uncommitted changes": the lists or the file tree, the
// chosen file's diff or conflict view, and the commit composer.
export function WorkingTreePanel({ view }: { view: RepositoryView }) {
  const store = view.workingTree;
  const state = useStore(store);
  const repositoryState = useSelected(appStore, (app) => app.tabs.find((tab) => tab.path === view.path)?.repositoryState ?? null);
  const entries = state.entries ?? [];
  const dirty = hasChanges(entries);
  const busy = state.busy !== null;
  // A chosen file's diff or conflict view is scrolled into the pane whole.
  const pane = useRef<HTMLElement>(null);
  const chosen = state.file === null ? null : `${state.file.list}:${state.file.path}`;
  useEffect(() => {
    if (chosen !== null) pane.current?.querySelector(".conflict-view, .file-diff")?.scrollIntoView({ block: "nearest" });
  }, [chosen]);
  const unfilteredNote = cleanFilterNote(state.withoutCleanFilter);
  return (
    <section ref={pane} className="review working-tree" aria-label="Working tree" aria-busy={busy}>
      <div className="working-tree__toolbar">
        <span className="segmented" role="group" aria-label="Show">
          <button
            className={`button button--small${state.layout === "lists" ? " button--on" : ""}`}
            aria-pressed={state.layout === "lists"}
            onClick={() => store.setLayout("lists")}
          >
            Changes
          </button>
          <button
            className={`button button--small${state.layout === "tree" ? " button--on" : ""}`}
            aria-pressed={state.layout === "tree"}
            onClick={() => store.setLayout("tree")}
          >
            Files
          </button>
        </span>
        <MoveChangesControl store={store} disabled={busy || !dirty} />
        <button
          className="button button--small button--danger-text"
          disabled={busy || !dirty}
          title="Discard every change of the working tree"
          onClick={() => void discardAll(store)}
        >
          Discard all…
        </button>
        <button className="button button--small" disabled={state.statusLoading} onClick={() => void store.refresh()}>
          Refresh
        </button>
      </div>
      {/* The periodic reads stay quiet; the first one and every action show progress. */}
      {(busy || (state.statusLoading && state.entries === null)) && <div className="progress-bar" />}
      {state.statusError !== null && <pre className="error-text">{state.statusError}</pre>}
      {unfilteredNote !== null && (
        <p className="working-tree__note" title={state.withoutCleanFilter.join("\n")}>
          {unfilteredNote}
        </p>
      )}
      {state.actionError !== null && (
        <div className="action-error" role="alert">
          <pre className="error-text">{state.actionError}</pre>
          <button className="icon-button" aria-label="Dismiss" onClick={() => store.clearActionError()}>
            ×
          </button>
        </div>
      )}
      <div className="working-tree__files">
        {state.layout === "lists" ? (
          state.entries === null ? null : (
            <ChangeLists store={store} entries={entries} file={state.file} />
          )
        ) : state.fileTree === null ? (
          state.fileTreeError !== null ? <pre className="error-text">{state.fileTreeError}</pre> : null
        ) : (
          <FileTreeView
            store={store}
            entries={state.fileTree}
            status={entries}
            collapsed={state.collapsed}
            chosenPath={state.file?.path ?? null}
          />
        )}
      </div>
      {state.file?.list === "conflicted" ? (
        <ConflictView conflicts={view.conflicts} tree={store} filePath={state.file.path} busy={busy} />
      ) : (
        <WorkingTreeDiff store={store} state={state} />
      )}
      <CommitComposer
        composer={view.composer}
        entries={state.entries}
        stagedCount={changeLists(entries).staged.length}
        repositoryState={repositoryState}
      />
    </section>
  );
}
