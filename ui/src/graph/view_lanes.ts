// Where each lane is drawn, for the rows in view.
//
// Deep in a busy history a hundred or more lanes can be open at once, while
// the rows on screen put commits on a few dozen of them at most. Only the
// lanes that hold a commit in view get a place of their own; they keep the
// native order from left to right, spread evenly over the column (at most
// LANE_WIDTH apart, at least MIN_LANE_GAP). Every other lane open in view,
// whether it passes straight through or only starts or ends an edge there,
// is drawn in one band to the right of them: edges towards such a lane bend
// into the band, and the column heading counts its lanes. When the column
// has no room for every lane with a commit at MIN_LANE_GAP, the lanes beyond
// the last that fits join the band too, their dots drawn in it.
//
// The drawing is exactly as wide as the column: every commit in view has its
// dot inside it, however many lanes hold commits.

import { DOT_RADIUS, LANE_WIDTH, outgoingLanes, type LaneRow, type LaneScale } from "./lane_geometry";

// Room of the band of lanes without a commit in view.
export const BAND_WIDTH = 8;
// Space left and right of the outermost lanes' shares.
export const EDGE = 3;
// The least distance from an outermost lane to the drawing's edge: a
// selected dot stays inside.
const DOT_ROOM = DOT_RADIUS + 1;
// The least distance between two lanes with a place of their own: their dots
// (DOT_RADIUS * 2 wide) never touch.
export const MIN_LANE_GAP = 6;

export interface ViewLanes extends LaneScale {
  // Lanes drawn in the band: those open in the rows in view without a commit
  // there, and those with a commit the column had no room for.
  thinCount: number;
  // Of these, the lanes with a commit in view.
  crowdedCount: number;
  isThin(lane: number): boolean;
}

// The lanes with a commit in the rows `first` to `last`, and every other lane
// a line runs in there.
function lanesInView(rows: ArrayLike<LaneRow | null | undefined>, first: number, last: number) {
  const committed = new Set<number>();
  const open = new Set<number>();
  for (let index = first; index <= last; index += 1) {
    const row = rows[index];
    if (!row) continue;
    committed.add(row.lane);
    for (const lane of row.passingLanes) open.add(lane);
    for (const lane of row.parentLanes) open.add(lane);
    const previous = rows[index - 1];
    if (previous) for (const lane of outgoingLanes(previous, row)) open.add(lane);
  }
  for (const lane of committed) open.delete(lane);
  return { committed, thin: open };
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
  const { committed, thin } = lanesInView(rows, first, last);
  const order = [...committed].sort((a, b) => a - b);
  let band = thin.size > 0 ? BAND_WIDTH : 0;
  let spread = spreadLanes(order.length, width - band);
  let placed = order.length;
  if (order.length > 1 && spread.step < MIN_LANE_GAP) {
    // The lanes beyond the last that keeps its distance join the band.
    band = BAND_WIDTH;
    placed = Math.max(1, Math.floor((width - band - 2 * DOT_ROOM) / MIN_LANE_GAP) + 1);
    spread = spreadLanes(placed, width - band);
    while (placed > 1 && spread.step < MIN_LANE_GAP) {
      placed -= 1;
      spread = spreadLanes(placed, width - band);
    }
  }
  const { firstX, step } = spread;
  const centres = new Map<number, number>();
  order.slice(0, placed).forEach((lane, index) => centres.set(lane, firstX + step * index));
  const bandX = placed === 0 ? EDGE + band / 2 : firstX + step * (placed - 1) + Math.max(step / 2, DOT_ROOM) + band / 2;
  return {
    width,
    x: (lane: number) => centres.get(lane) ?? bandX,
    thinCount: thin.size + order.length - placed,
    crowdedCount: order.length - placed,
    isThin: (lane: number) => !centres.has(lane),
  };
}

// Where `count` lanes go in `room` pixels: each in the middle of an equal
// share of the room, unless the shares are too narrow for the outermost dots:
// then the outermost lanes keep a dot's room from the edges.
function spreadLanes(count: number, room: number): { firstX: number; step: number } {
  let step = count === 0 ? LANE_WIDTH : Math.min(LANE_WIDTH, Math.max(0, room - 2 * EDGE) / count);
  let firstX = EDGE + step / 2;
  if (firstX < DOT_ROOM && count > 1) {
    firstX = DOT_ROOM;
    step = Math.max(0, room - 2 * DOT_ROOM) / (count - 1);
  }
  return { firstX, step };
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
