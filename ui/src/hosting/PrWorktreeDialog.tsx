import { useState } from "react";
import { errorText } from "../bridge/invoke";
import { Dialog } from "../common/Dialog";
import { pullRequests } from "../bridge/hosting";
import { showOpenedRepository } from "../state/app_store";
import { FormFooter } from "./FormFooter";

const parentOf = (path: string) => path.replace(/\/+$/, "").replace(/\/[^/]*$/, "") || "/";
const nameOf = (path: string) => path.replace(/\/+$/, "").split("/").pop() ?? "";

// Checks a pull request's head out into a new worktree of the shown
// repository, which then opens as the current tab.
export function PrWorktreeDialog({
  cwd,
  repository,
  number,
  headSha,
  headBranch,
  onClose,
}: {
  cwd: string;
  repository: string;
  number: number;
  headSha: string;
  headBranch: string;
  onClose: () => void;
}) {
  const [parent, setParent] = useState(parentOf(cwd));
  const [directoryName, setDirectoryName] = useState(`${nameOf(cwd)}-pr-${number}`);
  const [newBranch, setNewBranch] = useState(headBranch);
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const create = async () => {
    setRunning(true);
    setError(null);
    try {
      const payload = await pullRequests.checkOutInWorktree({
        path: cwd,
        repository,
        number,
        headSha,
        parent: parent.trim(),
        directoryName: directoryName.trim(),
        newBranch: newBranch.trim() === "" ? null : newBranch.trim(),
      });
      await showOpenedRepository(payload);
      onClose();
    } catch (reason) {
      setError(errorText(reason));
      setRunning(false);
    }
  };
  return (
    <Dialog label="Check out in a new worktree" onClose={onClose} onSubmit={() => void create()} busy={running}>
      <div className="dialog__head">
        <h2>
          Check out {repository}#{number} in a new worktree
        </h2>
      </div>
      <div className="dialog__section">
        <label className="field">
          In the folder
          <input value={parent} onChange={(event) => setParent(event.target.value)} />
        </label>
        <label className="field">
          Folder name
          <input autoFocus value={directoryName} onChange={(event) => setDirectoryName(event.target.value)} />
        </label>
        <label className="field">
          New branch (empty: the head commit without a branch)
          <input value={newBranch} onChange={(event) => setNewBranch(event.target.value)} />
        </label>
        <span className="muted mono">at {headSha.slice(0, 12)}</span>
      </div>
      <FormFooter
        error={error}
        onCancel={onClose}
        submit={running ? "Creating…" : "Create worktree"}
        disabled={running || directoryName.trim() === "" || parent.trim() === ""}
      />
    </Dialog>
  );
}
