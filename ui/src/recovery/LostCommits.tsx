import { useState } from "react";
import { errorText } from "../bridge/invoke";
import { recoveryCommands } from "../bridge/recovery";
import type { ReflogEntry } from "../action_records";
import { createBranchAt, createTagAt } from "../branches/branch_flows";
import { formatTime } from "../state/desktop_store";
import { openContextMenu } from "../menus/context_menu";
import { review } from "../plans/apply_answer";
import { cherryPickAction } from "../plans/history_plans";
import type { RepositoryView } from "../state/repository_view";

// Commits that only reflogs still reach, read when the section is opened;
// each opens like a commit, and its menu gives it a branch or a tag again or
// picks it onto HEAD.
export function LostCommits({ view }: { view: RepositoryView }) {
  const [open, setOpen] = useState(false);
  const [entries, setEntries] = useState<ReflogEntry[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const load = async () => {
    try {
      setEntries(await recoveryCommands.listReflog(view.path));
      setError(null);
    } catch (reason) {
      setError(errorText(reason));
    }
  };
  return (
    <section className="reference-section" aria-label="Lost commits">
      <button
        className="reference-section__head"
        aria-expanded={open}
        title="Commits no branch, tag or stash reaches any more, from the reflogs"
        onClick={() => {
          setOpen(!open);
          if (!open) void load();
        }}
      >
        <span>{open ? "▾" : "▸"}</span>
        <span>Lost commits</span>
        {entries !== null && <span className="reference-section__count">{entries.length}</span>}
      </button>
      {open && error !== null && <pre className="error-text">{error}</pre>}
      {open && entries !== null && (
        <ul className="reference-list">
          {entries.length === 0 && <li className="muted pad">No lost commits</li>}
          {entries.map((entry) => (
            <li key={entry.commit} className="reference" data-lost={entry.commit}>
              <button
                className="reference__name"
                title={`${entry.selector}: ${entry.message} · ${formatTime(entry.createdAt)}\nShow the commit; right-click to bring it back`}
                onClick={() => {
                  view.pane.set({ mode: "commit" });
                  view.selection.set({ primary: null, compareWith: null });
                  view.review.showCommit(entry.commit);
                }}
                onContextMenu={(event) => {
                  event.preventDefault();
                  openContextMenu(event.clientX, event.clientY, entry.shortCommit, [
                    [
                      { label: "Create branch here…", run: () => void createBranchAt(view, entry.commit) },
                      { label: "Create tag here…", run: () => void createTagAt(view, entry.commit) },
                      { label: "Cherry-pick…", run: () => void review(view, cherryPickAction(view.path, entry.commit)) },
                    ],
                  ]);
                }}
              >
                <span className="mono muted">{entry.shortCommit}</span>
                <span className="reference__text">{entry.subject}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
