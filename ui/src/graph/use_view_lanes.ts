import { useRef } from "react";
import { MIN_GRAPH_WIDTH, type LaneRow } from "./lane_geometry";
import { sameLanes, viewLanes, type ViewLanes } from "./view_lanes";

// Room the other columns of a history row need: the row's padding and the
// gaps between its five cells, the subject at its narrowest, a few letters of
// the author, the date and the commit id.
export const OTHER_COLUMNS_WIDTH = 16 + 4 * 8 + 40 + 60 + 118 + 56;
// The share of the list the subject keeps at least: the graph column never
// takes it.
export const SUBJECT_SHARE = 0.38;
// Rows drawn above and below the view, which use the view's lane positions.
export const OVERSCAN_ROWS = 20;
// The line-count column and its gap, while it is shown.
export const LINES_COLUMN_WIDTH = 8 + 76;
// The graph column's width before the user chooses one.
export const DEFAULT_GRAPH_WIDTH = 180;
// The author and id columns with their gaps.
export const AUTHOR_AND_ID_WIDTH = 2 * 8 + 60 + 56;

export interface HistoryColumns {
  // The width the graph column is drawn at.
  graph: number;
  // Whether the author and commit id columns give way.
  narrow: boolean;
}

// The columns of a list `listWidth` pixels wide (unknown before the list is
// laid out): the graph gets the user's chosen width, narrowed so that the
// subject (at least SUBJECT_SHARE of the list), author, date, commit and
// (`lines`) line-count columns keep their room. In a narrow list (a commit
// selected at 1280 px, say) the author and commit id give way first, up to
// the default graph width: the review pane shows both for the selected
// commit, and the graph's lanes with commits would otherwise crowd into a few
// pixels.
export function historyColumns(chosen: number, listWidth: number | null, lines = false): HistoryColumns {
  if (listWidth === null) return { graph: chosen, narrow: false };
  const subject = Math.max(40, Math.ceil(SUBJECT_SHARE * listWidth));
  const others = OTHER_COLUMNS_WIDTH - 40 + subject + (lines ? LINES_COLUMN_WIDTH : 0);
  const narrow = listWidth - others < Math.min(chosen, DEFAULT_GRAPH_WIDTH);
  const room = listWidth - others + (narrow ? AUTHOR_AND_ID_WIDTH : 0);
  return { graph: Math.max(MIN_GRAPH_WIDTH, Math.min(chosen, room)), narrow };
}

// The lane positions for the rows in view, the same object while no lane
// moved by half a pixel, so that rows are drawn again only when they change.
export function useViewLanes(
  rows: ArrayLike<LaneRow | null | undefined>,
  top: number,
  bottom: number,
  width: number,
): ViewLanes {
  const kept = useRef<ViewLanes | null>(null);
  const next = viewLanes(rows, top, bottom, width);
  let laneCount = 0;
  const last = Math.min(rows.length, Math.ceil(bottom + OVERSCAN_ROWS));
  for (let index = Math.max(0, Math.floor(top - OVERSCAN_ROWS)); index < last; index += 1) {
    laneCount = Math.max(laneCount, rows[index]?.laneCount ?? 0);
  }
  if (kept.current === null || !sameLanes(kept.current, next, laneCount)) kept.current = next;
  return kept.current;
}
