import { useVirtualizer } from "@tanstack/react-virtual";
import { memo, useEffect, useRef } from "react";
import { GraphCell } from "./GraphCell";
import type { CommitReferenceLabel, CommitSummary } from "./records";
import { SearchBar } from "./SearchBar";
import { LANE_WIDTH, ROW_HEIGHT } from "./graph/lane_geometry";
import { nextListIndex } from "./state/list_navigation";
import type { RepositoryView } from "./state/repository_view";
import { useStore } from "./state/store";
import { UndoRedoControls } from "./UndoRedoControls";
import { UncommittedRow } from "./working_tree/UncommittedRow";

// Lanes beyond this many are cut off at the graph column's edge.
const MAX_GRAPH_LANES = 16;

const two = (value: number) => String(value).padStart(2, "0");

// Local time as 2024-03-01 09:05.
export function formatTime(seconds: number): string {
  const date = new Date(seconds * 1000);
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())} ${two(date.getHours())}:${two(date.getMinutes())}`;
}

function Labels({ labels, headBranch }: { labels: CommitReferenceLabel[]; headBranch: string | null }) {
  return (
    <>
      {labels.map((label) => (
        <span
          key={`${label.kind}:${label.name}`}
          className={`label label--${label.kind}${label.kind === "branch" && label.name === headBranch ? " label--head" : ""}`}
          title={
            label.kind === "tag" && label.remoteNames.length > 0
              ? `${label.name} (on ${label.remoteNames.join(", ")})`
              : label.upstream !== null
                ? `${label.name} → ${label.upstream} ↑${label.ahead} ↓${label.behind}`
                : label.name
          }
        >
          {label.name}
        </span>
      ))}
    </>
  );
}

interface RowProps {
  row: CommitSummary;
  previous: CommitSummary | null;
  next: CommitSummary | null;
  index: number;
  start: number;
  graphWidth: number;
  selected: boolean;
  compared: boolean;
  match: "none" | "match" | "current";
  headBranch: string | null;
  onSelect: (index: number, compare: boolean) => void;
}

const GraphRow = memo(function GraphRow(props: RowProps) {
  const { row, selected, compared, match } = props;
  const classes = ["graph-row"];
  if (selected) classes.push("is-selected");
  if (compared) classes.push("is-compared");
  if (match !== "none") classes.push(`is-${match}`);
  return (
    <div
      className={classes.join(" ")}
      role="row"
      aria-selected={selected || compared}
      aria-rowindex={props.index + 1}
      data-commit={row.id}
      style={{ transform: `translateY(${props.start}px)` }}
      onMouseDown={(event) => {
        event.preventDefault();
        (event.currentTarget.parentElement?.parentElement as HTMLElement | null)?.focus();
        props.onSelect(props.index, event.ctrlKey || event.metaKey || event.shiftKey);
      }}
    >
      <div className="graph-row__graph" style={{ width: props.graphWidth }}>
        <GraphCell row={row} previous={props.previous} next={props.next} selected={selected} />
      </div>
      <div className="graph-row__subject">
        <Labels labels={row.references} headBranch={props.headBranch} />
        <span className="graph-row__text">{row.subject}</span>
      </div>
      <div className="graph-row__author" title={row.authorEmail}>
        {row.authorName}
      </div>
      <div className="graph-row__date">{formatTime(row.authoredAt)}</div>
      <div className="graph-row__id">{row.shortId}</div>
    </div>
  );
});

export function HistoryGraph({ view }: { view: RepositoryView }) {
  const history = useStore(view.history);
  const selection = useStore(view.selection);
  const search = useStore(view.search);
  const scroller = useRef<HTMLDivElement>(null);
  const rows = history.rows;
  const count = rows.length + (history.complete && history.error === null ? 0 : 1);
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 20,
  });
  const items = virtualizer.getVirtualItems();
  const lastVisible = items.at(-1)?.index ?? 0;

  useEffect(() => {
    if (lastVisible >= rows.length - 40) void view.history.loadMore();
  }, [lastVisible, rows.length, view]);

  const scrollTo = selection.scrollTo;
  useEffect(() => {
    if (scrollTo) virtualizer.scrollToIndex(scrollTo.index, { align: scrollTo.centre ? "center" : "auto" });
  }, [scrollTo, virtualizer]);

  const lanes = Math.max(1, ...items.map((item) => rows[item.index]?.laneCount ?? 1));
  const graphWidth = Math.max(44, Math.min(MAX_GRAPH_LANES, lanes) * LANE_WIDTH + 4);
  const head = history.repository?.head;
  const headBranch = head?.kind === "branch" ? head.name : null;
  const currentMatch = search.current >= 0 ? search.matches[search.current] : null;
  const onSelect = (index: number, compare: boolean) => view.select(index, { compare });

  return (
    <section className="history" aria-label="History">
      <div className="history__toolbar">
        <SearchBar view={view} />
        <UndoRedoControls view={view} />
      </div>
      <div className="history__columns" aria-hidden="true">
        <span style={{ width: graphWidth }}>Graph</span>
        <span className="history__subject">Subject</span>
        <span className="history__author">Author</span>
        <span className="history__date">Date</span>
        <span className="history__id">Commit</span>
      </div>
      <UncommittedRow view={view} />
      <div
        ref={scroller}
        className="history__scroller"
        role="grid"
        aria-label="Commit history"
        aria-rowcount={history.complete ? rows.length : -1}
        tabIndex={0}
        onKeyDown={(event) => {
          const page = Math.max(1, Math.floor(event.currentTarget.clientHeight / ROW_HEIGHT) - 1);
          const target = nextListIndex(event, selection.index, rows.length, page);
          if (target !== null) {
            event.preventDefault();
            view.select(target, { scroll: true, compare: event.shiftKey });
          } else if (event.key === "Enter") {
            event.preventDefault();
            document.querySelector<HTMLElement>(".file-list")?.focus();
          }
        }}
      >
        {rows.length === 0 && history.complete && history.error === null && (
          <p className="muted pad">No commits to show</p>
        )}
        <div className="history__canvas" style={{ height: virtualizer.getTotalSize() }}>
          {items.map((item) => {
            const row = rows[item.index];
            if (!row) {
              return (
                <div
                  key="status"
                  className="graph-row graph-row--status"
                  style={{ transform: `translateY(${item.start}px)` }}
                >
                  {history.error !== null ? (
                    <span className="graph-row__error">
                      <span className="error-inline">{history.error}</span>
                      <button className="button button--small" onClick={() => void view.history.reload()}>
                        Reload
                      </button>
                    </span>
                  ) : (
                    <span className="muted">Loading commits…</span>
                  )}
                </div>
              );
            }
            return (
              <GraphRow
                key={row.id}
                row={row}
                previous={rows[item.index - 1] ?? null}
                next={rows[item.index + 1] ?? null}
                index={item.index}
                start={item.start}
                graphWidth={graphWidth}
                selected={selection.primary === row.id}
                compared={selection.compareWith === row.id}
                match={row.id === currentMatch ? "current" : search.matchSet.has(row.id) ? "match" : "none"}
                headBranch={headBranch}
                onSelect={onSelect}
              />
            );
          })}
        </div>
      </div>
      {history.reloading && <div className="progress-bar progress-bar--overlay" />}
    </section>
  );
}
