import { Dialog } from "../common/Dialog";
import { useState } from "react";
import { remoteCommands } from "../bridge/remotes";
import { runAction } from "../plans/apply_answer";
import type { RemoteSummary, RepositorySummary } from "../records";
import { confirmAction } from "../state/dialog_store";
import type { RepositoryView } from "../state/repository_view";
import { editedUrl, shownAddress } from "./url_display";

interface Draft {
  // The remote being edited; null for a new one.
  current: RemoteSummary | null;
  name: string;
  fetchUrl: string;
  pushUrl: string;
}

const draftOf = (remote: RemoteSummary | null): Draft => ({
  current: remote,
  name: remote?.name ?? "",
  fetchUrl: remote?.fetchUrl ? shownAddress(remote.fetchUrl) : "",
  pushUrl: remote?.pushUrl ? shownAddress(remote.pushUrl) : "",
});

function RemoteForm({ view, draft, done }: { view: RepositoryView; draft: Draft; done: () => void }) {
  const [value, setValue] = useState(draft);
  const [running, setRunning] = useState(false);
  const submit = async () => {
    const fetchUrl = editedUrl(value.fetchUrl.trim(), draft.current?.fetchUrl ?? null);
    const push = value.pushUrl.trim();
    const pushUrl = push === "" ? null : editedUrl(push, draft.current?.pushUrl ?? null);
    setRunning(true);
    const ok = await runAction(view, "remote", () =>
      draft.current === null
        ? remoteCommands.addRemote(view.path, value.name, fetchUrl, pushUrl)
        : remoteCommands.updateRemote(view.path, draft.current.name, value.name, fetchUrl, pushUrl),
    );
    setRunning(false);
    if (ok) done();
  };
  return (
    <form
      className="remote-form"
      aria-label={draft.current === null ? "New remote" : `Edit ${draft.current.name}`}
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
    >
      <label className="field">
        Name
        <input value={value.name} spellCheck={false} onChange={(event) => setValue({ ...value, name: event.target.value })} />
      </label>
      <label className="field">
        Fetch URL
        <input className="mono" value={value.fetchUrl} spellCheck={false} onChange={(event) => setValue({ ...value, fetchUrl: event.target.value })} />
      </label>
      <label className="field">
        Push URL (optional)
        <input className="mono" value={value.pushUrl} spellCheck={false} onChange={(event) => setValue({ ...value, pushUrl: event.target.value })} />
      </label>
      <div className="dialog__buttons">
        <button type="button" className="button" onClick={done}>
          Cancel
        </button>
        <button type="submit" className="button button--primary" disabled={running || value.name.trim() === "" || value.fetchUrl.trim() === ""}>
          {draft.current === null ? "Add remote" : "Save"}
        </button>
      </div>
    </form>
  );
}

// The repository's remotes: add, edit and remove. Addresses are shown as
// shownAddress shows them, so a secret in one never appears on screen.
export function RemotesDialog({ view, summary, close }: { view: RepositoryView; summary: RepositorySummary; close: () => void }) {
  const [draft, setDraft] = useState<Draft | null>(summary.remotes.length === 0 ? draftOf(null) : null);
  const remove = async (remote: RemoteSummary) => {
    const sure = await confirmAction(
      "Remove remote",
      `Remove the remote ${remote.name}?`,
      [`Its remote-tracking branches (${remote.name}/…) are removed too; nothing on the remote changes.`],
      "Remove remote",
    );
    if (sure) await runAction(view, "remote", () => remoteCommands.removeRemote(view.path, remote.name));
  };
  return (
    <Dialog label="Remotes" className="remotes-dialog" onClose={close}>
      <div className="dialog__head">
        <h2>Remotes</h2>
        <button className="icon-button" title="Close (Escape)" onClick={close}>
          ×
        </button>
      </div>
      <ul className="remotes-dialog__list">
        {summary.remotes.map((remote) => (
          <li key={remote.name} data-remote={remote.name}>
            <strong>{remote.name}</strong>
            <span className="mono selectable">{remote.fetchUrl ? shownAddress(remote.fetchUrl) : "(no URL)"}</span>
            {remote.pushUrl && remote.pushUrl !== remote.fetchUrl && (
              <span className="mono selectable muted">push: {shownAddress(remote.pushUrl)}</span>
            )}
            <span className="remotes-dialog__actions">
              <button className="button button--tiny" onClick={() => setDraft(draftOf(remote))}>
                Edit
              </button>
              <button className="button button--tiny button--danger-text" onClick={() => void remove(remote)}>
                Remove
              </button>
            </span>
          </li>
        ))}
      </ul>
      {draft === null ? (
        <button className="button" onClick={() => setDraft(draftOf(null))}>
          Add remote…
        </button>
      ) : (
        <RemoteForm key={draft.current?.name ?? ""} view={view} draft={draft} done={() => setDraft(null)} />
      )}
    </Dialog>
  );
}

export function RemotesButton({ view, summary }: { view: RepositoryView; summary: RepositorySummary }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button className="button button--tiny reference-section__tool" title="Add, edit or remove remotes" onClick={() => setOpen(true)}>
        Manage remotes…
      </button>
      {open && <RemotesDialog view={view} summary={summary} close={() => setOpen(false)} />}
    </>
  );
}
