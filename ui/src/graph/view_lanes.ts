// Where each lane is drawn, for the rows in view.
//
// Deep in a busy history a hundred or more lanes can be open at once, while
// the rows on screen put commits on only a few of them. The graph column
// therefore sizes each lane by what it does in view: a lane that holds a
// commit, or where an edge bends, gets the full lane width; a lane that only
// passes through is a thin line; a lane with no line in view takes no room.
// Lanes keep the native order from left to right.
//
// Rows just outside the view count a little less the farther they are, so
// a lane grows and shrinks gradually as the view scrolls instead of jumping.
// When the lanes do not fit the column, thin lanes give way first, then full
// lanes down to a width that still tells neighbours apart.

import { LANE_WIDTH, outgoingLanes, type LaneRow, type LaneScale } from "./lane_geometry";

// Room a lane that only passes through gets at most, and at least.
export const THIN_WIDTH = 3;
const MIN_THIN_WIDTH = 0.5;
// A lane with a commit or a bend never gets less than this.
export const MIN_FULL_WIDTH = 8;
// Rows beyond the view over which a lane's room fades out.
export const FADE_ROWS = 6;
// Space left and right of the outermost lanes.
const EDGE = 2;

export interface ViewLanes extends LaneScale {
  // Lanes that pass through the rows in view without a commit or a bend there.
  thinCount: number;
  isThin(lane: number): boolean;
}

// How much one row counts: 1 inside the view [top, bottom) (in rows, may be
// fractional), fading to 0 over FADE_ROWS rows outside it.
function rowWeight(index: number, top: number, bottom: number): number {
  const distance = Math.max(0, top - (index + 1), index - bottom);
  return Math.max(0, 1 - distance / FADE_ROWS);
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

function raise(weights: number[], lane: number, weight: number) {
  if ((weights[lane] ?? 0) < weight) weights[lane] = weight;
}

// The widths of a full and of a thin lane that fit `available` pixels.
// Thin lanes give way first, down to half a pixel; then full lanes, down to
// MIN_FULL_WIDTH; then thin lanes down to nothing; only then full lanes
// further. Each step starts where the one before ended, so the widths change
// smoothly with the counts.
function fitted(full: number, thin: number, available: number): { fullWidth: number; thinWidth: number } {
  if (full * LANE_WIDTH + thin * THIN_WIDTH <= available) return { fullWidth: LANE_WIDTH, thinWidth: THIN_WIDTH };
  if (full * LANE_WIDTH + thin * MIN_THIN_WIDTH <= available) {
    return { fullWidth: LANE_WIDTH, thinWidth: (available - full * LANE_WIDTH) / thin };
  }
  if (full * MIN_FULL_WIDTH + thin * MIN_THIN_WIDTH <= available) {
    return { fullWidth: (available - thin * MIN_THIN_WIDTH) / full, thinWidth: MIN_THIN_WIDTH };
  }
  if (full * MIN_FULL_WIDTH <= available) {
    return { fullWidth: MIN_FULL_WIDTH, thinWidth: (available - full * MIN_FULL_WIDTH) / thin };
  }
  return { fullWidth: available / full, thinWidth: 0 };
}

// The lane positions for a column `width` pixels wide when the rows from
// `top` to `bottom` (fractional row numbers of the view's edges) are in view.
// `rows` is indexed by row number; rows not held are skipped.
export function viewLanes(
  rows: ArrayLike<LaneRow | null | undefined>,
  top: number,
  bottom: number,
  width: number,
): ViewLanes {
  const first = Math.max(0, Math.floor(top - FADE_ROWS));
  const last = Math.min(rows.length - 1, Math.ceil(bottom + FADE_ROWS));
  const present: number[] = [];
  const busy: number[] = [];
  const busyInView = new Set<number>();
  const presentInView = new Set<number>();
  for (let index = first; index <= last; index += 1) {
    const row = rows[index];
    if (!row) continue;
    const weight = rowWeight(index, top, bottom);
    if (weight === 0) continue;
    const inView = index + 1 > top && index < bottom;
    for (const lane of row.passingLanes) {
      raise(present, lane, weight);
      if (inView) presentInView.add(lane);
    }
    for (const lane of activeLanes(row, rows[index - 1] ?? null)) {
      raise(present, lane, weight);
      raise(busy, lane, weight);
      if (inView) busyInView.add(lane);
    }
  }

  const laneTotal = present.length;
  let full = 0;
  let thin = 0;
  for (let lane = 0; lane < laneTotal; lane += 1) {
    const b = busy[lane] ?? 0;
    full += b;
    thin += Math.max(0, (present[lane] ?? 0) - b);
  }
  const { fullWidth, thinWidth } = fitted(full, thin, Math.max(0, width - 2 * EDGE));
  const centres = new Float64Array(laneTotal + 1);
  let x = EDGE;
  for (let lane = 0; lane < laneTotal; lane += 1) {
    const b = busy[lane] ?? 0;
    const room = b * fullWidth + Math.max(0, (present[lane] ?? 0) - b) * thinWidth;
    centres[lane] = x + room / 2;
    x += room;
  }
  centres[laneTotal] = x;
  let thinCount = 0;
  for (const lane of presentInView) if (!busyInView.has(lane)) thinCount += 1;
  return {
    width,
    x: (lane: number) => centres[Math.min(lane, laneTotal)],
    thinCount,
    isThin: (lane: number) => (busy[lane] ?? 0) < 0.5,
  };
}

// Whether two lane layouts put every lane within half a pixel of each other:
// then the rows need not be drawn again.
export function sameLanes(a: ViewLanes, b: ViewLanes, laneCount: number): boolean {
  if (a.width !== b.width || a.thinCount !== b.thinCount) return false;
  for (let lane = 0; lane <= laneCount; lane += 1) {
    if (Math.abs(a.x(lane) - b.x(lane)) >= 0.5) return false;
    if (a.isThin(lane) !== b.isThin(lane)) return false;
  }
  return true;
}
