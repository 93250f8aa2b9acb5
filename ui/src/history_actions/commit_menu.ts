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
import type { HistoryRow } from "../state/history_row";
import type { RepositoryView } from "../state/repository_view";
import { openHistoryDialog } from "./history_dialogs";

export const headCommit = (summary: RepositorySummary): string | null =>
  summary.head.kind === "unborn" ? null : summary.head.commit;

// Whether HEAD reaches every one of the commits (its own commit included):
// only there can an action that rewrites HEAD's history take them. One
// native question per menu; a failed question offers no such action.
export async function headReaches(path: string, commits: string[], summary: RepositorySummary): Promise<boolean> {
  const head = headCommit(summary);
  if (head === null || commits.length === 0) return false;
  if (commits.every((commit) => commit === head)) return true;
  try {
    return await historyActionCommands.headReachesCommits(path, commits);
  } catch {
    return false;
  }
}

// `rows`: the commits the menu acts on, newest first; `reached`: whether HEAD
// reaches all of them (headReaches), so that rewriting actions are offered.
export function commitMenu(view: RepositoryView, rows: HistoryRow[], summary: RepositorySummary, reached = false): ContextMenuGroups {
  return rows.length === 1 ? singleMenu(view, rows[0], summary, reached) : selectionMenu(view, rows, summary, reached);
}

// The rebase-driven rewrites replay a straight line on a checked-out branch,
// starting from the commit's one parent.
const replaysFromParent = (row: HistoryRow, summary: RepositorySummary): boolean =>
  summary.head.kind === "branch" && row.parents.length === 1;

// A fix-up folds into the commit below, which needs one parent of its own
// (asked of its row when the history holds it).
function foldsIntoParent(view: RepositoryView, row: HistoryRow): boolean {
  const history = view.history.get();
  const below = history.rows[history.index.get(row.parents[0]) ?? -1];
  return below === undefined || below.parents.length === 1;
}

function singleMenu(view: RepositoryView, row: HistoryRow, summary: RepositorySummary, reached: boolean): ContextMenuGroups {
  const id = row.id;
  const head = flows.headLabel(summary);
  const isHead = headCommit(summary) === id;
  const replayable = reached && replaysFromParent(row, summary);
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
      ...(reached ? [{ label: "Edit message…", run: () => openHistoryDialog({ kind: "reword", view, commit: id }) }] : []),
      ...(replayable ? [{ label: "Stop here to edit…", run: () => void review(view, rebaseActionPlan(view.path, [id], "edit")) }] : []),
      ...(replayable && foldsIntoParent(view, row)
        ? [{ label: "Fix up into the commit below…", run: () => void review(view, rebaseActionPlan(view.path, [id], "fixup")) }]
        : []),
      ...(replayable ? [{ label: "Drop commit…", danger: true, run: () => void review(view, dropCommitAction(view.path, id)) }] : []),
      ...(replayable
        ? [{ label: "Interactive rebase from here…", run: () => openHistoryDialog({ kind: "todo", view, base: row.parents[0] ?? null }) }]
        : []),
    ],
    [
      { label: "Push tags on this commit…", run: () => void flows.pushTagsOnCommit(view, id, summary) },
      { label: "Copy commit id", run: () => void navigator.clipboard?.writeText(id) },
    ],
  ];
}

function selectionMenu(view: RepositoryView, rows: HistoryRow[], summary: RepositorySummary, reached: boolean): ContextMenuGroups {
  const ids = rows.map((row) => row.id);
  // Oldest first: the order in which they are applied.
  const oldestFirst = [...ids].reverse();
  const count = rows.length;
  const fixable = reached && rows.every((row) => replaysFromParent(row, summary)) && foldsIntoParent(view, rows[count - 1]);
  return [
    [
      { label: `Cherry-pick ${count} commits…`, run: () => void review(view, cherryPickSelectionAction(view.path, oldestFirst)) },
      ...(reached ? [{ label: `Rebase ${count} commits onto…`, run: () => void rebaseSelection(view, oldestFirst, summary) }] : []),
    ],
    [
      ...(reached ? [{ label: `Squash ${count} commits…`, run: () => void squash(view, rows, summary) }] : []),
      ...(fixable
        ? [{ label: `Fix up ${count} commits into the commit below…`, run: () => void review(view, rebaseActionPlan(view.path, oldestFirst, "fixup")) }]
        : []),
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
