// Geometry of one history row's graph cell, from the lane fields that the
// native layout writes into each commit (lane, parentLanes, passingLanes).
//
// A row is drawn in two halves around the commit's dot. The top half carries
// every line that enters the row from the row above: lines in lanes that pass
// through go straight down, the others end at the dot (the commit's own lane
// and lanes that were also waiting for this commit). The bottom half carries
// the passing lanes and one edge from the dot to each parent's lane.


export const LANE_WIDTH = 14;
export const ROW_HEIGHT = 24;
export const DOT_RADIUS = 4;
export const MIN_GRAPH_WIDTH = 4 * LANE_WIDTH;

export interface LaneRow {
  lane: number;
  parentLanes: readonly number[];
  passingLanes: ArrayLike<number> & Iterable<number>;
  laneCount: number;
  parents: readonly string[];
}

// The x position of each lane in a column of the given width.
export interface LaneScale {
  width: number;
  x(lane: number): number;
  // Whether the lane is drawn as a thin line (it only passes through).
  isThin?(lane: number): boolean;
}

export const laneX = (lane: number) => lane * LANE_WIDTH + LANE_WIDTH / 2;

// Every lane one lane width apart.
export const evenLanes: LaneScale = { width: Infinity, x: laneX };

// A straight or curved stroke; the colour follows `lane`.
export interface Segment {
  from: { x: number; y: number };
  to: { x: number; y: number };
  lane: number;
}

export interface RowGeometry {
  width: number;
  dot: { x: number; y: number; lane: number };
  segments: Segment[];
}

// Whether the commit's own lane goes on below its dot. The layout leaves the
// lane waiting for the first parent unless that parent stood above it in the
// same page; when the edge joins another lane the own lane may still go on,
// which the next row shows.
function ownLaneContinues(row: LaneRow, next: LaneRow | null): boolean {
  if (row.parents.length === 0) return false;
  if (row.parentLanes[0] === row.lane) return true;
  if (next === null) return false;
  return next.lane === row.lane || Array.prototype.includes.call(next.passingLanes, row.lane);
}

// The lanes that carry a line out of the bottom of a row.
export function outgoingLanes(row: LaneRow, next: LaneRow | null): Set<number> {
  const lanes = new Set<number>(row.passingLanes);
  for (const lane of row.parentLanes) lanes.add(lane);
  if (ownLaneContinues(row, next)) lanes.add(row.lane);
  return lanes;
}

export function rowGeometry(
  row: LaneRow,
  previous: LaneRow | null,
  next: LaneRow | null,
  scale: LaneScale = evenLanes,
): RowGeometry {
  const laneX = scale.x;
  const middle = ROW_HEIGHT / 2;
  const dot = { x: laneX(row.lane), y: middle, lane: row.lane };
  const segments: Segment[] = [];
  const passing = new Set(row.passingLanes);
  const incoming = previous ? outgoingLanes(previous, row) : new Set<number>();
  let widest = Math.max(row.laneCount, row.lane + 1);

  for (const lane of [...incoming].sort((a, b) => a - b)) {
    widest = Math.max(widest, lane + 1);
    if (passing.has(lane) && lane !== row.lane) continue; // drawn whole below
    segments.push({ from: { x: laneX(lane), y: 0 }, to: dot, lane });
  }
  for (const lane of row.passingLanes) {
    widest = Math.max(widest, lane + 1);
    segments.push({
      from: { x: laneX(lane), y: 0 },
      to: { x: laneX(lane), y: ROW_HEIGHT },
      lane,
    });
  }
  const drawnDown = new Set<number>();
  for (const lane of row.parentLanes) {
    if (drawnDown.has(lane)) continue;
    drawnDown.add(lane);
    widest = Math.max(widest, lane + 1);
    segments.push({ from: dot, to: { x: laneX(lane), y: ROW_HEIGHT }, lane });
  }
  if (!drawnDown.has(row.lane) && ownLaneContinues(row, next)) {
    segments.push({ from: dot, to: { x: laneX(row.lane), y: ROW_HEIGHT }, lane: row.lane });
  }
  return { width: Math.min(widest * LANE_WIDTH, scale.width), dot, segments: bundled(segments) };
}

// Drops strokes that would cover the pixels of one drawn before them.
function bundled(segments: Segment[]): Segment[] {
  const seen = new Set<string>();
  return segments.filter((segment) => {
    const key = [segment.from.x, segment.from.y, segment.to.x, segment.to.y].map(Math.round).join(",");
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

// SVG path data for a segment: a straight line within a lane, otherwise a
// smooth S-curve that leaves and enters vertically.
export function segmentPath(segment: Segment): string {
  const { from, to } = segment;
  if (from.x === to.x) return `M${from.x} ${from.y}V${to.y}`;
  const bend = (to.y - from.y) / 2;
  return `M${from.x} ${from.y}C${from.x} ${from.y + bend} ${to.x} ${to.y - bend} ${to.x} ${to.y}`;
}
