import { useState } from "react";
import { shell } from "../bridge/desktop";
import { confirmAction } from "../state/dialog_store";
import {
  checkSsh,
  copyPublicKey,
  failureOf,
  generateKey,
  keyActions,
  removeKey,
  selectKey,
  sshKeySummary,
  useSetup,
} from "./setup_store";

function SshCheckAnswer() {
  const state = useSetup();
  if (state.checking) return <p className="muted">Asking GitHub over SSH…</p>;
  if (state.checkError !== null) {
    return (
      <pre className="error-text selectable" role="alert">
        {state.checkError}
      </pre>
    );
  }
  if (state.sshCheck === null) return null;
  const { authenticated, message, systemIdentity } = state.sshCheck;
  return (
    <div className={`setup-check ${authenticated ? "setup-check--ok" : "setup-check--failed"}`} role="status">
      <p>{message}</p>
      {systemIdentity && (
        <p className="muted small">
          OpenSSH used {systemIdentity.path ?? "a key of your SSH agent"}:{" "}
          <span className="mono selectable setup-key">{systemIdentity.publicKey}</span>
        </p>
      )}
    </div>
  );
}

function SelectKeyForm({ enabled }: { enabled: boolean }) {
  const [path, setPath] = useState("");
  return (
    <form
      className="setup-path"
      aria-label="Select a private key"
      onSubmit={(event) => {
        event.preventDefault();
        void selectKey(path).then((selected) => selected && setPath(""));
      }}
    >
      <label className="field">
        <span>Use a private key you have</span>
        <span className="setup-path__row">
          <input
            value={path}
            placeholder="/home/me/.ssh/id_ed25519"
            spellCheck={false}
            onChange={(event) => setPath(event.target.value)}
          />
          <button
            type="button"
            className="button button--small"
            disabled={!enabled}
            onClick={async () => {
              const chosen = await shell.chooseFile("Choose a private SSH key").catch(() => null);
              if (chosen !== null) setPath(chosen);
            }}
          >
            Choose…
          </button>
          <button type="submit" className="button button--small" disabled={!enabled || path.trim() === ""}>
            Select
          </button>
        </span>
      </label>
    </form>
  );
}

async function confirmRemoval(path: string) {
  const confirmed = await confirmAction(
    "Remove Quorvanta's SSH key",
    "The key files are deleted. GitHub accounts that know this key keep its public half until you remove it there.",
    [path, `${path}.pub`],
    "Remove key",
  );
  if (confirmed) await removeKey();
}

// The GitHub SSH key: Quorvanta's own (generate, select, remove), one of the
// user's, or none (the user's own SSH set-up); its public key and the check.
export function SshKeySection() {
  const state = useSetup();
  const snapshot = state.snapshot;
  const can = keyActions(snapshot, state.running, state.checking);
  if (snapshot === null) {
    const failed = failureOf(state, "load");
    return failed !== null ? <pre className="error-text selectable">{failed}</pre> : <p className="muted">Loading…</p>;
  }
  const appKey = snapshot.githubAppOwnedSshKeyPath;
  const failed = failureOf(state, "generate", "select", "remove", "copy");
  return (
    <div className="setup-ssh">
      <p>{sshKeySummary(snapshot)}</p>
      {snapshot.githubSshKey !== null && (
        <p className="muted small">
          Selected key: <span className="mono selectable">{snapshot.githubSshKey}</span>
        </p>
      )}
      {snapshot.githubPublicKey !== null && (
        <div className="setup-public-key">
          <span className="muted small">Public key (add it to your GitHub account)</span>
          <output className="mono selectable setup-key" aria-label="Public key">
            {snapshot.githubPublicKey}
          </output>
          <span className="setup-actions">
            <button className="button button--small" disabled={!can.copy} onClick={() => void copyPublicKey()}>
              Copy public key
            </button>
            {state.copied && <span className="muted small">Copied.</span>}
          </span>
        </div>
      )}
      <div className="setup-actions">
        {appKey === null ? (
          <button className="button button--primary" disabled={!can.generate} onClick={() => void generateKey()}>
            {state.running === "generate" ? "Generating…" : "Generate a key for Quorvanta"}
          </button>
        ) : (
          <>
            {can.useAppKey && (
              <button className="button" onClick={() => void selectKey(appKey)}>
                Use Quorvanta's key
              </button>
            )}
            <button className="button button--danger-text" disabled={!can.remove} onClick={() => void confirmRemoval(appKey)}>
              {state.running === "remove" ? "Removing…" : "Remove Quorvanta's key"}
            </button>
          </>
        )}
        {snapshot.githubSshKey !== null && (
          <button
            className="button"
            disabled={!can.clear}
            title="Git then uses your own SSH set-up"
            onClick={() => void selectKey("")}
          >
            Use my own SSH set-up
          </button>
        )}
      </div>
      <SelectKeyForm enabled={can.select} />
      {failed !== null && (
        <pre className="error-text selectable" role="alert">
          {failed}
        </pre>
      )}
      <div className="setup-actions">
        <button className="button" disabled={!can.check} onClick={() => void checkSsh()}>
          Check SSH
        </button>
      </div>
      <SshCheckAnswer />
    </div>
  );
}
