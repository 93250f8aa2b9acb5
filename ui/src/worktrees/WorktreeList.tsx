import { useEffect, useRef, useState } from "react";
import { Dialog } from "../common/Dialog";
import { shell } from "../bridge/desktop";
import { menuOpeners, openContextMenu } from "../menus/context_menu";
import type { WorktreeSummary } from "../records";
import { confirmAction } from "../state/dialog_store";
import { focusRequests } from "../state/app_store";
import { useStore } from "../state/store";
import {
  samePath,
  suggestedWorktreeFolder,
  worktreeActions,
  worktreeRequest,
  worktreeStore,
  type WorktreeForm,
  type WorktreeStore,
} from "./worktree_store";

function CreateWorktreeDialog({
  store,
  localBranches,
  remotes,
}: {
  store: WorktreeStore;
  localBranches: string[];
  remotes: string[];
}) {
  const state = useStore(store);
  const first = localBranches[0] ?? "";
  const [form, setForm] = useState<WorktreeForm>({
    ...suggestedWorktreeFolder(store.path, first),
    branch: first,
    remote: "",
    newBranch: "",
    makeNewBranch: false,
  });
  const [folderTouched, setFolderTouched] = useState(false);
  const change = (patch: Partial<WorktreeForm>) => {
    const next = { ...form, ...patch };
    // The folder follows the branch until the user names it.
    if (!folderTouched && ("branch" in patch || "newBranch" in patch || "makeNewBranch" in patch)) {
      const named = next.makeNewBranch && next.newBranch.trim() !== "" ? next.newBranch : next.branch;
      next.directoryName = suggestedWorktreeFolder(store.path, named).directoryName;
    }
    setForm(next);
  };
  const close = () => store.openDialog(false);
  return (
    <Dialog label="New worktree" onClose={close} busy={state.busy} onSubmit={() => void store.create(worktreeRequest(form))}>
      <div className="dialog__head">
        <h2>New worktree</h2>
      </div>
      <div className="dialog__section">
        <label className="question__field">
          Branch
          <input
            autoFocus
            list="worktree-branches"
            value={form.branch}
            spellCheck={false}
            onChange={(event) => change({ branch: event.target.value })}
          />
          <datalist id="worktree-branches">
            {localBranches.map((name) => (
              <option key={name} value={name} />
            ))}
          </datalist>
        </label>
        {remotes.length > 0 && (
          <label className="question__field">
            Fetch the branch from
            <select value={form.remote} onChange={(event) => change({ remote: event.target.value })}>
              <option value="">(no fetch: a local branch, tag or commit)</option>
              {remotes.map((name) => (
                <option key={name} value={name}>
                  {name}
                </option>
              ))}
            </select>
          </label>
        )}
        <label className="plan-review__choice">
          <input type="checkbox" checked={form.makeNewBranch} onChange={(event) => change({ makeNewBranch: event.target.checked })} />
          <span>Make a new branch there, starting at it</span>
        </label>
        {form.makeNewBranch && (
          <label className="question__field">
            New branch
            <input value={form.newBranch} spellCheck={false} onChange={(event) => change({ newBranch: event.target.value })} />
          </label>
        )}
        <label className="question__field">
          In folder
          <input
            value={form.parent}
            spellCheck={false}
            onChange={(event) => {
              setFolderTouched(true);
              setForm({ ...form, parent: event.target.value });
            }}
          />
        </label>
        <button
          type="button"
          className="button button--tiny"
          onClick={async () => {
            const chosen = await shell.chooseFolder("Make the worktree in folder").catch(() => null);
            if (chosen !== null) setForm({ ...form, parent: chosen });
          }}
        >
          Choose…
        </button>
        <label className="question__field">
          Folder name
          <input
            value={form.directoryName}
            spellCheck={false}
            onChange={(event) => {
              setFolderTouched(true);
              setForm({ ...form, directoryName: event.target.value });
            }}
          />
        </label>
        {state.createError !== null && <pre className="error-text">{state.createError}</pre>}
      </div>
      <div className="dialog__buttons">
        <button type="button" className="button" onClick={close}>
          Cancel
        </button>
        <button type="submit" className="button button--primary" disabled={state.busy}>
          Create and open
        </button>
      </div>
    </Dialog>
  );
}

async function remove(store: WorktreeStore, entry: WorktreeSummary) {
  const sure = await confirmAction(
    "Remove worktree",
    `Remove the worktree ${entry.name}?`,
    [
      `Its folder ${entry.path} is deleted; the branch${entry.branch ? ` ${entry.branch}` : ""} and its commits stay.`,
      "Git refuses while the worktree has changes that are not committed.",
    ],
    "Remove worktree",
  );
  if (sure) await store.remove(entry);
}

function worktreeMenu(store: WorktreeStore, entry: WorktreeSummary, index: number) {
  const actions = worktreeActions(entry, index, store.path);
  const items = [];
  if (actions.includes("open")) items.push([{ label: "Open as tab", run: () => void store.open(entry) }]);
  if (actions.includes("remove")) items.push([{ label: "Remove worktree…", danger: true, run: () => void remove(store, entry) }]);
  if (actions.includes("prune")) items.push([{ label: "Prune stale reference", run: () => void store.prune(entry) }]);
  if (actions.includes("copyPath")) items.push([{ label: "Copy path", run: () => void navigator.clipboard?.writeText(entry.path) }]);
  return items;
}

function describe(entry: WorktreeSummary): string {
  if (entry.bare) return "bare";
  if (entry.branch !== null) return entry.branch;
  return entry.head !== null ? `detached at ${entry.head.slice(0, 8)}` : "detached";
}

// The worktrees section of the sidebar: every worktree with its branch;
// a click opens it as a tab, the menu removes it or prunes a stale one.
export function WorktreeList({
  path,
  localBranches,
  remotes,
}: {
  path: string;
  localBranches: string[];
  remotes: string[];
}) {
  const store = worktreeStore(path);
  const state = useStore(store);
  const [closed, setClosed] = useState(false);
  const head = useRef<HTMLButtonElement>(null);
  const focus = useStore(focusRequests);
  const firstFocus = useRef(focus.worktrees);
  useEffect(() => store.start(), [store]);
  useEffect(() => {
    if (focus.worktrees === firstFocus.current) return;
    setClosed(false);
    head.current?.focus();
    head.current?.scrollIntoView({ block: "nearest" });
  }, [focus.worktrees]);
  return (
    <section className="reference-section" aria-label="Worktrees">
      <button ref={head} className="reference-section__head" aria-expanded={!closed} onClick={() => setClosed(!closed)}>
        <span>{closed ? "▸" : "▾"}</span>
        <span>Worktrees</span>
        <span className="reference-section__count">{state.entries.length}</span>
      </button>
      <button className="button button--tiny reference-section__tool" title="Make a worktree for a branch and open it" onClick={() => store.openDialog(true)}>
        New worktree…
      </button>
      {state.error !== null && <pre className="error-text">{state.error}</pre>}
      {!closed && (
        <ul className="reference-list">
          {state.entries.map((entry, index) => {
            const actions = worktreeActions(entry, index, path);
            const menu = (x: number, y: number) => openContextMenu(x, y, entry.name, worktreeMenu(store, entry, index));
            return (
              <li key={entry.path} className={`reference${samePath(entry.path, path) ? " reference--current" : ""}`} data-worktree={entry.path}>
                <button
                  className="reference__name"
                  title={`${entry.path}${entry.sourceBranch ? `\nmade from ${entry.sourceBranch}` : ""}\n${
                    entry.stale
                      ? "Its folder is gone; right-click to prune Git's record of it"
                      : samePath(entry.path, path)
                        ? "This tab's worktree; right-click for actions"
                        : "Open as a tab; right-click for actions"
                  }`}
                  onClick={() => {
                    if (actions.includes("open")) void store.open(entry);
                  }}
                  {...menuOpeners(menu)}
                >
                  <span className="reference__text">{entry.name}</span>
                  {entry.stale && (
                    <span className="chip chip--exclude" title="Its folder is gone">
                      stale
                    </span>
                  )}
                  <span className="reference__sync mono">{describe(entry)}</span>
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {state.creating && <CreateWorktreeDialog store={store} localBranches={localBranches} remotes={remotes} />}
    </section>
  );
}
