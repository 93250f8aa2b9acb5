import { useVirtualizer } from "@tanstack/react-virtual";
import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { GraphCell } from "./GraphCell";
import type { CommitReferenceLabel } from "../records";
import { Resizer, useRememberedSize } from "../common/Resizer";
import { SearchBar } from "./SearchBar";
import { MIN_GRAPH_WIDTH, ROW_HEIGHT, type LaneScale } from "../graph/lane_geometry";
import { lineCounts } from "../graph/line_counts";
import { SUBJECT_TEXT_ROOM, fittingLabels } from "./label_fit";
import { DEFAULT_GRAPH_WIDTH, OVERSCAN_ROWS, historyColumns, useViewLanes } from "../graph/use_view_lanes";
import { formatTime } from "../state/desktop_store";
import { store, stored } from "../state/local_storage";
import type { HistoryRow } from "../state/history_row";
import { nextListIndex } from "../state/list_navigation";
import type { RepositoryView } from "../state/repository_view";
import { useStore } from "../state/store";
import { UndoRedoControls } from "./UndoRedoControls";
import { UncommittedRow } from "../working_tree/UncommittedRow";
import type { RowHandlers, RowHooks, RowLabel } from "./graph_row_hooks";

function labelTitle(label: CommitReferenceLabel): string {
  if (label.kind === "tag" && label.remoteNames.length > 0) return `${label.name} (on ${label.remoteNames.join(", ")})`;
  if (label.upstream !== null) return `${label.name} → ${label.upstream} ↑${label.ahead} ↓${label.behind}`;
  return label.name;
}

// The labels that fit `room` pixels beside the subject, the history actions'
// own (its stashes, which a click shows) first and then the row's
// references; the rest collapse into one "+N" pill that names them.
function Labels({
  labels,
  extra,
  headBranch,
  room,
}: {
  labels: CommitReferenceLabel[];
  extra: readonly RowLabel[] | undefined;
  headBranch: string | null;
  room: number;
}) {
  const references: RowLabel[] = labels.map((label) => ({
    name: label.name,
    title: labelTitle(label),
    element: (
      <span
        key={`${label.kind}:${label.name}`}
        className={`label label--${label.kind}${label.kind === "branch" && label.name === headBranch ? " label--head" : ""}`}
        title={labelTitle(label)}
      >
        {label.name}
      </span>
    ),
  }));
  const all = extra === undefined ? references : [...extra, ...references];
  const shown = fittingLabels(all.map((label) => label.name), room);
  const rest = all.slice(shown);
  return (
    <>
      {all.slice(0, shown).map((label) => label.element)}
      {rest.length > 0 && (
        <span className="label label--more" title={rest.map((label) => label.title).join("\n")}>
          +{rest.length}
        </span>
      )}
    </>
  );
}

// What the count beside the graph's heading stands for.
function bandTitle(lanes: number, crowded: number): string {
  const passing = `${lanes - crowded} lanes only pass through the rows in view`;
  if (crowded === 0) return `${passing} and are drawn as one band`;
  return `${passing}, and ${crowded} lanes with commits in view have no room of their own: all are drawn as one band`;
}

interface RowProps {
  row: HistoryRow;
  previous: HistoryRow | null;
  next: HistoryRow | null;
  index: number;
  scale: LaneScale;
  selected: boolean;
  compared: boolean;
  showLines: boolean;
  match: "none" | "match" | "current";
  headBranch: string | null;
  // Pixels the reference labels may take beside the subject.
  labelRoom: number;
  onSelect: (index: number, compare: boolean) => void;
  // From the history actions: labels beside the subject, a class, the menu and drag.
  extra?: readonly RowLabel[];
  mark?: string;
  handlers?: RowHandlers;
}

const GraphRow = memo(function GraphRow(props: RowProps) {
  const { row, selected, compared, match } = props;
  const classes = ["graph-row"];
  if (selected) classes.push("is-selected");
  if (compared) classes.push("is-compared");
  if (match !== "none") classes.push(`is-${match}`);
  if (props.mark) classes.push(props.mark);
  return (
    <div
      className={classes.join(" ")}
      role="row"
      aria-selected={selected || compared}
      aria-rowindex={props.index + 1}
      data-commit={row.id}
      onMouseDown={(event) => {
        event.preventDefault();
        // A right-click inside the selected run keeps the run for its menu.
        if (event.button === 2 && props.mark?.includes("is-in-range")) return;
        (event.currentTarget.parentElement?.parentElement as HTMLElement | null)?.focus();
        props.onSelect(props.index, event.ctrlKey || event.metaKey || event.shiftKey);
        props.handlers?.onMouseDown(props.index, row.id, event);
      }}
      onContextMenu={(event) => props.handlers?.onContextMenu(props.index, row.id, event)}
    >
      <div className="graph-row__graph" style={{ width: props.scale.width }}>
        <GraphCell row={row} previous={props.previous} next={props.next} selected={selected} scale={props.scale} />
      </div>
      <div className="graph-row__subject">
        <Labels labels={row.references} extra={props.extra} headBranch={props.headBranch} room={props.labelRoom} />
        <span className="graph-row__text">{row.subject}</span>
      </div>
      <div className="graph-row__author" title={row.authorEmail}>
        {row.authorName}
      </div>
      <div className="graph-row__date">{formatTime(row.authoredAt)}</div>
      <div className="graph-row__id">{row.shortId}</div>
      {props.showLines ? (
        <LineCounts additions={row.additions} deletions={row.deletions} />
      ) : (
        <div className="graph-row__lines history__lines--hidden" />
      )}
    </div>
  );
});

// Counts still being read show nothing until they follow their page.
function LineCounts({ additions, deletions }: { additions: number | null; deletions: number | null }) {
  if (additions === null || deletions === null) return <div className="graph-row__lines" />;
  const counts = lineCounts(additions, deletions);
  return (
    <div className="graph-row__lines" title={counts.title}>
      <span className="graph-row__added">{counts.added}</span> <span className="graph-row__removed">{counts.removed}</span>
    </div>
  );
}

const LINES_KEY = "quorvanta.column:lines";

function StatusRow({ children }: { children: ReactNode }) {
  return <div className="graph-row graph-row--status">{children}</div>;
}

export function HistoryGraph({ view, hooks }: { view: RepositoryView; hooks?: RowHooks }) {
  const history = useStore(view.history);
  const selection = useStore(view.selection);
  const search = useStore(view.search);
  const scroller = useRef<HTMLDivElement>(null);
  const [graphWidth, setGraphWidth] = useRememberedSize("graph", DEFAULT_GRAPH_WIDTH);
  const [listWidth, setListWidth] = useState<number | null>(null);
  const subjectHeading = useRef<HTMLSpanElement>(null);
  const [subjectWidth, setSubjectWidth] = useState<number | null>(null);
  const [showLines, setShowLines] = useState(() => stored(LINES_KEY) !== "hidden");
  const toggleLines = () => {
    store(LINES_KEY, showLines ? "hidden" : "shown");
    setShowLines(!showLines);
  };
  const rows = history.rows;
  // A status row above the rows while the window does not begin at the top,
  // and one below while more can come.
  const above = history.startsAtTop ? 0 : 1;
  const below = history.complete && history.error === null ? 0 : 1;
  const count = above + rows.length + below;
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: OVERSCAN_ROWS,
  });
  const items = virtualizer.getVirtualItems();
  const scrollOffset = virtualizer.scrollOffset ?? 0;
  const viewHeight = scroller.current?.clientHeight ?? 0;
  const firstShown = Math.max(0, Math.floor(scrollOffset / ROW_HEIGHT) - above);
  const lastShown = Math.max(firstShown, Math.ceil((scrollOffset + viewHeight) / ROW_HEIGHT) - above - 1);
  const columns = historyColumns(graphWidth, listWidth, showLines);
  const scale = useViewLanes(
    rows,
    scrollOffset / ROW_HEIGHT - above,
    (scrollOffset + viewHeight) / ROW_HEIGHT - above,
    columns.graph,
  );

  useLayoutEffect(() => {
    const element = scroller.current;
    if (!element) return;
    const heading = subjectHeading.current;
    const measure = () => {
      setListWidth(element.clientWidth);
      if (heading) setSubjectWidth(heading.getBoundingClientRect().width);
    };
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    if (heading) observer.observe(heading);
    measure();
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    const id = history.ids[firstShown];
    const atTop = history.startsAtTop && scrollOffset <= 0;
    const place = atTop || id === undefined ? null : { id, offset: (firstShown + above) * ROW_HEIGHT - scrollOffset };
    view.history.showing(firstShown, lastShown, place);
    if (lastShown >= rows.length - 40) void view.history.loadMore();
    if (above > 0 && firstShown < 40) void view.history.loadAbove();
  }, [firstShown, lastShown, scrollOffset, history.version, history.startsAtTop, above, view]);

  // Rows moved (added above, or the listing read again): show the same commit
  // at the same height.
  const restore = history.restore;
  useLayoutEffect(() => {
    const element = scroller.current;
    if (!restore || !element) return;
    if (restore.place === null) {
      element.scrollTop = 0;
      return;
    }
    const index = view.history.get().index.get(restore.place.id);
    if (index !== undefined) element.scrollTop = (index + above) * ROW_HEIGHT - restore.place.offset;
    // `above` is read at the time of the request on purpose.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [restore, view]);

  const scrollTo = selection.scrollTo;
  useEffect(() => {
    if (scrollTo) virtualizer.scrollToIndex(scrollTo.index + above, { align: scrollTo.centre ? "center" : "auto" });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scrollTo, virtualizer]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "F5") return;
      event.preventDefault();
      view.reloadHistory();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [view]);

  // Before the heading is laid out every label is shown.
  const labelRoom = subjectWidth === null ? Infinity : subjectWidth - SUBJECT_TEXT_ROOM;
  const head = history.repository?.head;
  const headBranch = head?.kind === "branch" ? head.name : null;
  const currentMatch = search.current >= 0 ? search.matches[search.current] : null;
  // One function for every render, so that rows whose props did not change
  // are not drawn again.
  const onSelect = useCallback((index: number, compare: boolean) => view.select(index, { compare }), [view]);

  return (
    <section className={`history${columns.narrow ? " history--narrow" : ""}`} aria-label="History">
      <div className="history__toolbar">
        <SearchBar view={view} />
        <button
          className="button button--small"
          title="Read the history again (F5)"
          onClick={() => view.reloadHistory()}
        >
          Reload
        </button>
        <UndoRedoControls view={view} />
      </div>
      <div className="history__columns">
        <span className="history__graph" style={{ width: scale.width }}>
          <span className="history__graph-name" aria-hidden="true">Graph</span>
          {scale.thinCount > 0 && (
            <span
              className="history__thin"
              title={bandTitle(scale.thinCount, scale.crowdedCount)}
            >
              {scale.thinCount} thin
            </span>
          )}
          <Resizer
            size={graphWidth}
            onResize={setGraphWidth}
            direction={1}
            min={MIN_GRAPH_WIDTH}
            max={720}
            label="Graph column width"
          />
        </span>
        <span className="history__subject" aria-hidden="true" ref={subjectHeading}>
          Subject
        </span>
        <span className="history__author" aria-hidden="true">Author</span>
        <span className="history__date" aria-hidden="true">Date</span>
        <span className="history__id" aria-hidden="true">Commit</span>
        {showLines ? (
          <button className="history__lines" title="Hide the line counts" onClick={toggleLines}>
            Lines
          </button>
        ) : (
          <button className="history__lines history__lines--hidden" title="Show the line counts" onClick={toggleLines}>
            ±
          </button>
        )}
      </div>
      <UncommittedRow view={view} />
      <div
        ref={scroller}
        className="history__scroller"
        role="grid"
        aria-label="Commit history"
        aria-rowcount={history.complete && history.startsAtTop ? rows.length : -1}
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
          {/* The rows drawn sit one below the other in one container placed at the first of them. */}
          <div className="history__rows" style={{ top: items[0]?.start ?? 0 }}>
            {items.map((item) => {
              if (item.index < above) {
                return (
                  <StatusRow key="above">
                    <span className="muted">Loading earlier commits…</span>
                  </StatusRow>
                );
              }
              const index = item.index - above;
              if (index >= rows.length) {
                return (
                  <StatusRow key="below">
                    {history.error !== null ? (
                      <span className="graph-row__error">
                        <span className="error-inline">{history.error}</span>
                        <button className="button button--small" onClick={() => view.reloadHistory()}>
                          Reload
                        </button>
                      </span>
                    ) : (
                      <span className="muted">Loading commits…</span>
                    )}
                  </StatusRow>
                );
              }
              const row = rows[index];
              if (!row) {
                return <StatusRow key={`held:${history.ids[index]}`}>{null}</StatusRow>;
              }
              return (
                <GraphRow
                  key={row.id}
                  row={row}
                  previous={rows[index - 1] ?? null}
                  next={rows[index + 1] ?? null}
                  index={index}
                  scale={scale}
                  selected={selection.primary === row.id}
                  compared={selection.compareWith === row.id}
                  showLines={showLines}
                  match={row.id === currentMatch ? "current" : search.matchSet.has(row.id) ? "match" : "none"}
                  headBranch={headBranch}
                  labelRoom={labelRoom}
                  onSelect={onSelect}
                  extra={hooks?.extra.get(row.id)}
                  mark={hooks?.marks.get(row.id)}
                  handlers={hooks?.handlers}
                />
              );
            })}
          </div>
        </div>
      </div>
      {history.reloading && <div className="progress-bar progress-bar--overlay" />}
      {hooks?.overlay}
    </section>
  );
}
