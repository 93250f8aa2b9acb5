import { useEffect, useMemo, useRef, type MouseEvent } from "react";
import { appStore } from "../state/app_store";
import type { RepositoryView } from "../state/repository_view";
import { Store, useSelected, useStore } from "../state/store";
import { openContextMenu } from "../menus/context_menu";
import { review } from "../plans/apply_answer";
import { reorderAction } from "../plans/history_plans";
import { reorderSession } from "./reorder_session";
import { stashesByBase, stashStore } from "../stashes/stash_store";
import { stashMenu } from "../stashes/stash_menu";
import type { CommitReorderPlacement } from "../action_records";
import { commitMenu, headReaches } from "./commit_menu";
import { DRAG_THRESHOLD, dropPlacement, movesCommit } from "./drag_reorder";
import { selectedRange } from "./selection_range";
import type { RowHandlers, RowHooks, RowLabel } from "../history/graph_row_hooks";

interface DragState {
  source: string;
  target: string | null;
  placement: CommitReorderPlacement;
  x: number;
  y: number;
}

const dragStore = new Store<{ drag: DragState | null }>({ drag: null });

function rowAt(x: number, y: number): { id: string; offset: number; height: number } | null {
  const element = document.elementFromPoint(x, y)?.closest<HTMLElement>(".history__canvas [data-commit]");
  if (!element?.dataset.commit) return null;
  const box = element.getBoundingClientRect();
  return { id: element.dataset.commit, offset: y - box.top, height: box.height };
}

function startDrag(view: RepositoryView, source: string, startX: number, startY: number) {
  let dragging = false;
  const move = (event: globalThis.MouseEvent) => {
    if (!dragging && Math.hypot(event.clientX - startX, event.clientY - startY) < DRAG_THRESHOLD) return;
    dragging = true;
    const over = rowAt(event.clientX, event.clientY);
    dragStore.set({
      drag: {
        source,
        target: over?.id ?? null,
        placement: over ? dropPlacement(over.offset, over.height) : "before",
        x: event.clientX,
        y: event.clientY,
      },
    });
  };
  const stop = () => {
    window.removeEventListener("mousemove", move);
    window.removeEventListener("mouseup", up);
    window.removeEventListener("keydown", key);
    dragStore.set({ drag: null });
  };
  const up = () => {
    const drag = dragStore.get().drag;
    stop();
    if (!dragging || !drag?.target) return;
    if (!movesCommit(view.history.get().ids, drag.source, drag.target, drag.placement)) return;
    const head = appStore.get().tabs.find((tab) => tab.path === view.path)?.head;
    const branch = head?.kind === "branch" ? head.name : null;
    const session = reorderSession(view.path);
    void review(
      view,
      reorderAction(view.path, drag.source, drag.target, drag.placement, (plan) =>
        branch === null ? Promise.resolve() : session.ensure(branch, plan.head),
      ),
    );
  };
  const key = (event: KeyboardEvent) => {
    if (event.key === "Escape") stop();
  };
  window.addEventListener("mousemove", move);
  window.addEventListener("mouseup", up);
  window.addEventListener("keydown", key);
}

export function useHistoryRowHooks(view: RepositoryView): RowHooks {
  const stashes = stashStore(view);
  const stashState = useStore(stashes);
  const { drag } = useStore(dragStore);
  const selection = useStore(view.selection);
  // The rows are kept up to date in place; `version` tells that they changed.
  const version = useSelected(view.history, (history) => history.version);
  const range = useMemo(() => {
    const { ids, index } = view.history.get();
    return selectedRange(ids, index, selection.primary, selection.compareWith);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [view, version, selection.primary, selection.compareWith]);
  useEffect(() => stashes.start(), [stashes]);

  const extra = useMemo(() => {
    const labels = new Map<string, RowLabel[]>();
    for (const [base, entries] of stashesByBase(stashState.entries)) {
      labels.set(
        base,
        entries.map((entry) => ({
          name: entry.reference,
          title: `${entry.reference}: ${entry.message}`,
          element: (
            <span
              key={entry.commit}
              className="label label--stash"
              data-stash={entry.reference}
              title={`${entry.reference}: ${entry.message}\nClick to show; right-click for actions`}
              onMouseDown={(event) => {
                event.stopPropagation();
                event.preventDefault();
                if (event.button === 0) stashes.showInReview(entry);
              }}
              onContextMenu={(event) => {
                event.preventDefault();
                event.stopPropagation();
                openContextMenu(event.clientX, event.clientY, entry.reference, stashMenu(stashes, entry));
              }}
            >
              {entry.reference}
            </span>
          ),
        })),
      );
    }
    return labels;
  }, [stashState.entries, stashes]);

  const marks = useMemo(() => {
    const classes = new Map<string, string>();
    if (range.length > 1) for (const id of range) classes.set(id, "is-in-range");
    if (drag?.target && drag.target !== drag.source) {
      classes.set(drag.source, "is-drag-source");
      classes.set(drag.target, `is-drop-${drag.placement}`);
    }
    return classes;
  }, [range, drag]);

  const menuRequests = useRef(0);
  const latest = useRef({ range });
  latest.current = { range };

  const handlers = useMemo<RowHandlers>(
    () => ({
      onContextMenu(at: number, id: string, event: MouseEvent) {
        event.preventDefault();
        const summary = appStore.get().tabs.find((tab) => tab.path === view.path);
        if (!summary) return;
        let chosen = latest.current.range;
        if (!chosen.includes(id)) {
          view.select(at);
          chosen = [id];
        }
        const history = view.history.get();
        const rows = chosen.flatMap((commit) => {
          const row = history.rows[history.index.get(commit) ?? -1];
          return row ? [row] : [];
        });
        if (rows.length === 0) return;
        const label = rows.length === 1 ? rows[0].shortId : `${rows.length} commits`;
        const { clientX, clientY } = event;
        // The menu opens once it is known whether HEAD reaches the commits,
        // which decides the rewriting actions; a later right-click overtakes
        // an earlier one still asking.
        const asked = ++menuRequests.current;
        void headReaches(view.path, rows.map((row) => row.id), summary).then((reached) => {
          if (asked === menuRequests.current) openContextMenu(clientX, clientY, label, commitMenu(view, rows, summary, reached));
        });
      },
      onMouseDown(_at: number, id: string, event: MouseEvent) {
        if (event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) return;
        startDrag(view, id, event.clientX, event.clientY);
      },
    }),
    [view],
  );

  // The menu from the keyboard: the context-menu key or Shift+F10 on the history.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "ContextMenu" && !(event.shiftKey && event.key === "F10")) return;
      const scroller = (event.target as HTMLElement | null)?.closest?.(".history__scroller");
      const id = view.selection.get().primary;
      if (!scroller || id === null) return;
      const row = scroller.querySelector<HTMLElement>(`[data-commit="${id}"]`);
      const at = view.history.get().index.get(id);
      if (!row || at === undefined) return;
      const box = row.getBoundingClientRect();
      handlers.onContextMenu(at, id, {
        clientX: box.left + 40,
        clientY: box.bottom,
        preventDefault: () => event.preventDefault(),
      } as unknown as MouseEvent);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [handlers, view]);

  const overlay = useMemo(() => {
    if (!drag?.target || drag.target === drag.source) return null;
    const history = view.history.get();
    const subject = (id: string) => history.rows[history.index.get(id) ?? -1]?.subject ?? id.slice(0, 7);
    const moves = movesCommit(history.ids, drag.source, drag.target, drag.placement);
    return (
      <div className="drag-preview" role="status" style={{ left: drag.x + 14, top: drag.y + 10 }}>
        {moves
          ? `Move “${subject(drag.source)}” ${drag.placement === "before" ? "above" : "below"} “${subject(drag.target)}”`
          : "Already here"}
      </div>
    );
  }, [drag, view]);

  return useMemo(() => ({ extra, marks, overlay, handlers }), [extra, marks, overlay, handlers]);
}
