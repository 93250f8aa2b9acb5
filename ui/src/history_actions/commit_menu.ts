// The context menu of the history: what can be done with one commit, or
// with the selected run of commits.

import { historyActionCommands } from "../bridge/history_actions";
import * as flows from "../branches/branch_flows";
import { review, runAction } from "../plans/apply_answer";
import { cherryPickAction, cherryPickSelectionAction, dropCommitAction, fastForwardAction, rebaseActionPlan, rebaseSelectionAction, resetAction, revertAction } from "../plans/history_plans";
import type { ContextMenuGroups } from "../menus/context_menu";
import type { RepositorySummary } from "../records";
import { showNotice } from "../state/app_store";
import { askText, confirmAction } from "../state/dialog_store";
import type { HistoryRow } from "../state/history_feed";
import type { RepositoryView } from "../state/repository_view";
import { openHistoryDialog } from "./history_dialogs";

export const headCommit = (summary: RepositorySummary): string | null =>
  summary.head.kind === "unborn" ? null : summary.head.commit;

// Whether "Edit message…" can succeed on the commit: HEAD's own commit
// always can, any other only where HEAD reaches it (asked natively); a
// failed question offers nothing.
export async function messageEditable(path: string, commit: string, summary: RepositorySummary): Promise<boolean> {
  const head = headCommit(summary);
  if (head === null) return false;
  if (head === commit) return true;
  try {
    return await historyActionCommands.commitMessageEditable(path, commit);
  } catch {
    return false;
  }
}

// `rows`: the commits the menu acts on, newest first; `editable`: whether
// the one commit's message can be edited (messageEditable).
export function commitMenu(view: RepositoryView, rows: HistoryRow[], summary: RepositorySummary, editable = false): ContextMenuGroups {
  return rows.length === 1 ? singleMenu(view, rows[0], summary, editable) : selectionMenu(view, rows, summary);
}

function singleMenu(view: RepositoryView, row: HistoryRow, summary: RepositorySummary, editable: boolean): ContextMenuGroups {
  const id = row.id;
  const head = flows.headLabel(summary);
  const isHead = headCommit(summary) === id;
  return [
    [
      { label: "Check out this commit (detached)", run: () => void flows.checkoutCommit(view, id) },
      { label: "Create branch here…", shortcut: "Ctrl+B", run: () => void flows.createBranchAt(view, id) },
      { label: "Create tag here…", run: () => void flows.createTagAt(view, id) },
    ],
    isHead
      ? []
      : [
          { label: "Cherry-pick…", run: () => void review(view, cherryPickAction(view.path, id)) },
          { label: `Merge into ${head}…`, run: () => void flows.mergeIntoCurrent(view, id, row.shortId, summary, false) },
          { label: `Rebase ${head} onto this commit…`, run: () => void flows.rebaseCurrentOnto(view, id, summary) },
        ],
    [
      { label: "Revert…", run: () => void review(view, revertAction(view.path, id)) },
      ...(isHead ? [] : [{ label: `Reset ${head} to here…`, danger: true, run: () => void review(view, resetAction(view.path, id)) }]),
      ...(isHead ? [] : [{ label: `Fast-forward ${head} to here…`, run: () => void review(view, fastForwardAction(view.path, id)) }]),
    ],
    [
      ...(editable ? [{ label: "Edit message…", run: () => openHistoryDialog({ kind: "reword", view, commit: id }) }] : []),
      { label: "Stop here to edit…", run: () => void review(view, rebaseActionPlan(view.path, [id], "edit")) },
      { label: "Fix up into the commit below…", run: () => void review(view, rebaseActionPlan(view.path, [id], "fixup")) },
      { label: "Drop commit…", danger: true, run: () => void review(view, dropCommitAction(view.path, id)) },
      {
        label: "Interactive rebase from here…",
        run: () => openHistoryDialog({ kind: "todo", view, base: row.parents[0] ?? null }),
      },
    ],
    [
      { label: "Push tags on this commit…", run: () => void flows.pushTagsOnCommit(view, id, summary) },
      { label: "Copy commit id", run: () => void navigator.clipboard?.writeText(id) },
    ],
  ];
}

function selectionMenu(view: RepositoryView, rows: HistoryRow[], summary: RepositorySummary): ContextMenuGroups {
  const ids = rows.map((row) => row.id);
  // Oldest first: the order in which they are applied.
  const oldestFirst = [...ids].reverse();
  const count = rows.length;
  return [
    [
      { label: `Cherry-pick ${count} commits…`, run: () => void review(view, cherryPickSelectionAction(view.path, oldestFirst)) },
      { label: `Rebase ${count} commits onto…`, run: () => void rebaseSelection(view, oldestFirst, summary) },
    ],
    [
      { label: `Squash ${count} commits…`, run: () => void squash(view, rows, summary) },
      { label: `Fix up ${count} commits into the commit below…`, run: () => void review(view, rebaseActionPlan(view.path, oldestFirst, "fixup")) },
    ],
  ];
}

async function rebaseSelection(view: RepositoryView, commits: string[], summary: RepositorySummary) {
  const branch = flows.currentBranch(summary);
  if (branch === null) return showNotice("Check out the branch whose commits you want to move.");
  const target = await askText("Rebase selection", "Onto (branch, tag or commit)", "", "Plan rebase");
  if (target !== null) await review(view, rebaseSelectionAction(view.path, commits, target.trim(), branch));
}

async function squash(view: RepositoryView, rows: HistoryRow[], summary: RepositorySummary) {
  const head = headCommit(summary);
  if (head === null) return;
  const sure = await confirmAction(
    `Squash ${rows.length} commits`,
    "Combine these commits into one, with their messages joined? The commits after them are replayed.",
    rows.map((row) => `${row.shortId} ${row.subject}`),
    "Squash",
  );
  if (sure) await runAction(view, "local", () => historyActionCommands.squashCommits(view.path, rows.map((row) => row.id), head));
}
