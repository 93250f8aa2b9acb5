import { useState } from "react";
import { errorText } from "../bridge/invoke";
import { worktreeCommands } from "../bridge/worktrees";
import type { WorktreeSummary } from "../records";
import { moveChangesTo } from "./file_actions";
import type { WorkingTreeStore } from "./working_tree_store";

// Moves every uncommitted change of this worktree to another worktree of
// the same repository, where they arrive unstaged.
export function MoveChangesControl({ store, disabled }: { store: WorkingTreeStore; disabled: boolean }) {
  const [worktrees, setWorktrees] = useState<WorktreeSummary[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const load = async () => {
    try {
      const listed = await worktreeCommands.listWorktrees(store.path);
      setWorktrees(listed.filter((worktree) => !worktree.bare && !worktree.prunable && !worktree.stale));
      setError(null);
    } catch (reason) {
      setError(errorText(reason));
    }
  };
  const others = (worktrees ?? []).filter((worktree) => worktree.path !== store.path);
  return (
    <label className="move-changes" title="Move every uncommitted change to another worktree">
      <select
        aria-label="Move changes to another worktree"
        value=""
        disabled={disabled}
        onFocus={() => void load()}
        onMouseDown={() => void load()}
        onChange={(event) => {
          if (event.target.value !== "") void moveChangesTo(store, event.target.value);
        }}
      >
        <option value="">Move changes to…</option>
        {others.map((worktree) => (
          <option key={worktree.path} value={worktree.path}>
            {worktree.branch ?? worktree.name} ({worktree.path})
          </option>
        ))}
      </select>
      {error !== null && <span className="error-inline">{error}</span>}
    </label>
  );
}
