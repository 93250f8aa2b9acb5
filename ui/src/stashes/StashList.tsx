import { Dialog } from "../common/Dialog";
import { useEffect, useState } from "react";
import type { StashKind } from "../bridge/stashes";
import { formatTime } from "../state/desktop_store";
import { openContextMenu } from "../menus/context_menu";
import type { RepositoryView } from "../state/repository_view";
import type { HeadState } from "../records";
import { appStore } from "../state/app_store";
import { useSelected, useStore } from "../state/store";
import { defaultStashMessage, stashStore, type StashStore } from "./stash_store";
import { stashMenu } from "./stash_menu";

const KINDS: { kind: StashKind; label: string }[] = [
  { kind: "all", label: "All changes, untracked files included" },
  { kind: "staged", label: "Staged changes only" },
  { kind: "unstaged", label: "Unstaged changes and untracked files (the index stays)" },
];

export function CreateStashDialog({ store, head, close }: { store: StashStore; head: HeadState; close: () => void }) {
  const [message, setMessage] = useState("");
  const [kind, setKind] = useState<StashKind>("all");
  const [running, setRunning] = useState(false);
  return (
    <Dialog
      label="Stash changes"
      onClose={close}
      onSubmit={() => {
        setRunning(true);
        void store.create(kind, message, head).then((ok) => {
          setRunning(false);
          if (ok) close();
        });
      }}
    >
      <div className="dialog__head">
        <h2>Stash changes</h2>
      </div>
      <div className="dialog__section">
        <label className="question__field">
          Message (optional)
          <input autoFocus value={message} placeholder={defaultStashMessage(head)} onChange={(event) => setMessage(event.target.value)} />
        </label>
        <fieldset className="plan-review__choices">
          <legend>What</legend>
          {KINDS.map((option) => (
            <label key={option.kind} className="plan-review__choice">
              <input type="radio" name="stash-kind" checked={kind === option.kind} onChange={() => setKind(option.kind)} />
              <span>{option.label}</span>
            </label>
          ))}
        </fieldset>
      </div>
      <div className="dialog__buttons">
        <button type="button" className="button" onClick={close}>
          Cancel
        </button>
        <button type="submit" className="button button--primary" disabled={running}>
          Stash
        </button>
      </div>
    </Dialog>
  );
}

// The stash section of the sidebar: Enter or a click shows a stash like a
// commit; its menu applies, pops, renames or drops it.
export function StashList({ view }: { view: RepositoryView }) {
  const store = stashStore(view);
  const state = useStore(store);
  const head = useSelected(appStore, (app) => app.tabs.find((tab) => tab.path === view.path)?.head ?? null);
  const [closed, setClosed] = useState(false);
  useEffect(() => store.start(), [store]);
  return (
    <section className="reference-section" aria-label="Stashes">
      <button className="reference-section__head" aria-expanded={!closed} onClick={() => setClosed(!closed)}>
        <span>{closed ? "▸" : "▾"}</span>
        <span>Stashes</span>
        <span className="reference-section__count">{state.entries.length}</span>
      </button>
      <button className="button button--tiny reference-section__tool" title="Stash local changes (Ctrl+Shift+S)" onClick={() => store.set({ creating: true })}>
        Stash changes…
      </button>
      {state.error !== null && <pre className="error-text">{state.error}</pre>}
      {!closed && (
        <ul className="reference-list">
          {state.entries.map((entry) => (
            <li key={entry.commit} className={`reference${state.shown === entry.commit ? " reference--current" : ""}`} data-stash={entry.reference}>
              <button
                className="reference__name"
                title={`${entry.reference} · ${formatTime(entry.createdAt)}\nShow the stash; right-click for actions`}
                onClick={() => store.showInReview(entry)}
                onContextMenu={(event) => {
                  event.preventDefault();
                  openContextMenu(event.clientX, event.clientY, entry.reference, stashMenu(store, entry));
                }}
              >
                <span className="reference__text">{entry.message}</span>
                <span className="reference__sync mono">{entry.reference}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
      {state.creating && head !== null && <CreateStashDialog store={store} head={head} close={() => store.set({ creating: false })} />}
    </section>
  );
}
