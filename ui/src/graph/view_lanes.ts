// Where each lane is drawn, for the rows in view.
//
// Deep in a busy history a hundred or more lanes can be open at once, while
// the rows on screen put commits on a few dozen of them at most. Only the
// lanes where something happens in view get a place of their own: a lane
// that holds a commit, or where an edge starts or ends. They keep the native
// order from left to right, each at least MIN_FULL_WIDTH from the next.
// Every lane that only passes straight through the rows in view is drawn in
// one band to the right of them, and the column heading counts them.
//
// When the lanes with a place do not fit the column at MIN_FULL_WIDTH, the
// drawing is wider than the column and the column scrolls sideways; the
// column itself never grows.

import { LANE_WIDTH, outgoingLanes, type LaneRow, type LaneScale } from "./lane_geometry";

// The closest two lanes with a place are ever drawn.
export const MIN_FULL_WIDTH = 6.5;
// Room of the band of lanes that only pass through.
export const BAND_WIDTH = 8;
// Space left and right of the outermost lanes: a selected dot stays inside.
export const EDGE = 3;

export interface ViewLanes extends LaneScale {
  // The width of the drawing: the column's, or more when the lanes need it.
  width: number;
  // The width of the column the drawing is shown in.
  column: number;
  // Lanes that pass through the rows in view without a commit or an edge there.
  thinCount: number;
  isThin(lane: number): boolean;
}

// The lanes where a row draws more than a straight line: its commit, each
// edge leaving the dot for another lane, each line from above ending in the dot.
function activeLanes(row: LaneRow, previous: LaneRow | null): Set<number> {
  const lanes = new Set<number>([row.lane]);
  for (const lane of row.parentLanes) lanes.add(lane);
  if (previous) {
    const passing = new Set(row.passingLanes);
    for (const lane of outgoingLanes(previous, row)) if (!passing.has(lane)) lanes.add(lane);
  }
  return lanes;
}

// The lane positions for a column `width` pixels wide when the rows from
// `top` to `bottom` (fractional row numbers of the view's edges) are in view.
// `rows` is indexed by row number; rows not held are skipped. Rows drawn
// outside the view use the same positions.
export function viewLanes(
  rows: ArrayLike<LaneRow | null | undefined>,
  top: number,
  bottom: number,
  width: number,
): ViewLanes {
  const first = Math.max(0, Math.floor(top));
  const last = Math.min(rows.length - 1, Math.ceil(bottom) - 1);
  const placed = new Set<number>();
  const passing = new Set<number>();
  for (let index = first; index <= last; index += 1) {
    const row = rows[index];
    if (!row) continue;
    for (const lane of row.passingLanes) passing.add(lane);
    for (const lane of activeLanes(row, rows[index - 1] ?? null)) placed.add(lane);
  }
  let thinCount = 0;
  for (const lane of passing) if (!placed.has(lane)) thinCount += 1;

  const order = [...placed].sort((a, b) => a - b);
  const band = thinCount > 0 ? BAND_WIDTH : 0;
  const available = width - 2 * EDGE - band;
  const step =
    order.length === 0 ? LANE_WIDTH : Math.min(LANE_WIDTH, Math.max(MIN_FULL_WIDTH, available / order.length));
  const centres = new Map<number, number>();
  order.forEach((lane, index) => centres.set(lane, EDGE + step * (index + 0.5)));
  const bandX = EDGE + step * order.length + band / 2;
  const drawn = Math.max(width, Math.ceil(2 * EDGE + step * order.length + band));
  return {
    width: drawn,
    column: width,
    x: (lane: number) => centres.get(lane) ?? bandX,
    thinCount,
    isThin: (lane: number) => !centres.has(lane),
  };
}

// Whether two lane layouts put every lane within half a pixel of each other:
// then the rows need not be drawn again.
export function sameLanes(a: ViewLanes, b: ViewLanes, laneCount: number): boolean {
  if (a.width !== b.width || a.column !== b.column || a.thinCount !== b.thinCount) return false;
  for (let lane = 0; lane <= laneCount; lane += 1) {
    if (Math.abs(a.x(lane) - b.x(lane)) >= 0.5) return false;
    if (a.isThin(lane) !== b.isThin(lane)) return false;
  }
  return true;
}
