import { describe, expect, it } from "vitest";
import { DOT_RADIUS, LANE_WIDTH, rowGeometry, type LaneRow } from "./lane_geometry";
import { MIN_FULL_WIDTH, viewLanes } from "./view_lanes";
import { LINES_COLUMN_WIDTH, OTHER_COLUMNS_WIDTH, SUBJECT_SHARE, graphColumnWidth } from "./use_view_lanes";

const row = (lane: number, parentLanes: number[], passingLanes: number[], laneCount: number): LaneRow => ({
  lane,
  parentLanes,
  passingLanes,
  laneCount,
  parents: parentLanes.map((_, index) => `p${index}`),
});

// A deep stretch of a busy history: `open` lanes pass through every row while
// the commits move among a few lanes spread far apart, one of them a merge
// whose second parent bends into another lane.
function busyHistory(rowCount: number, open: number, commitLanes: number[]): LaneRow[] {
  return Array.from({ length: rowCount }, (_, index) => {
    const lane = commitLanes[index % commitLanes.length];
    const passing = Array.from({ length: open }, (_, l) => l).filter((l) => l !== lane);
    const merge = index % 7 === 3;
    return row(lane, merge ? [lane, (lane + 1) % open] : [lane], passing, open);
  });
}

const COLUMN = 180;

// The lanes where rows in view draw a commit or an edge's end.
const placedLanes = (rows: LaneRow[]) => [...new Set(rows.flatMap((r) => [r.lane, ...r.parentLanes]))].sort((a, b) => a - b);

describe("viewLanes", () => {
  const rows = busyHistory(400, 190, [2, 40, 77, 120, 151, 188]);
  const top = 200;
  const bottom = 236;
  const lanes = viewLanes(rows, top, bottom, COLUMN);
  const inView = rows.slice(top, bottom);

  it("gives every lane with a commit or an edge in view a place of its own, in lane order, apart and inside the column", () => {
    const xs = placedLanes(inView).map((lane) => lanes.x(lane));
    for (let i = 1; i < xs.length; i += 1) expect(xs[i] - xs[i - 1]).toBeGreaterThanOrEqual(6);
    for (const x of xs) {
      expect(x - DOT_RADIUS - 1).toBeGreaterThanOrEqual(0);
      expect(x + DOT_RADIUS + 1).toBeLessThanOrEqual(COLUMN);
    }
    expect(lanes.width).toBe(COLUMN);
    for (const [index, r] of inView.entries()) {
      const geometry = rowGeometry(r, rows[top + index - 1], rows[top + index + 1] ?? null, lanes);
      for (const s of geometry.segments) {
        expect(Math.min(s.from.x, s.to.x)).toBeGreaterThanOrEqual(0);
        expect(Math.max(s.from.x, s.to.x)).toBeLessThanOrEqual(COLUMN);
      }
    }
  });

  it("draws the lanes that only pass through as one band beside the others, and counts them", () => {
    const placed = placedLanes(inView);
    for (const lane of placed) expect(lanes.isThin(lane)).toBe(false);
    const passing = Array.from({ length: 190 }, (_, lane) => lane).filter((lane) => !placed.includes(lane));
    const band = lanes.x(passing[0]);
    for (const lane of passing) {
      expect(lanes.isThin(lane)).toBe(true);
      expect(lanes.x(lane)).toBe(band);
    }
    expect(band).toBeGreaterThanOrEqual(Math.max(...placed.map((lane) => lanes.x(lane))) + 6);
    expect(band).toBeLessThanOrEqual(COLUMN);
    expect(lanes.thinCount).toBe(passing.length);
  });

  it("gives lanes their whole width when there is room", () => {
    // Commits in lanes 0 and 2, merges bending into lanes 1 and 3: all four placed, nothing passes.
    const few = busyHistory(60, 4, [0, 2]);
    const wide = viewLanes(few, 20, 40, COLUMN);
    expect([1, 2, 3].map((lane) => wide.x(lane) - wide.x(lane - 1))).toEqual([LANE_WIDTH, LANE_WIDTH, LANE_WIDTH]);
    expect(wide.thinCount).toBe(0);
  });

  it.each([
    { name: "20 lanes with commits beside 180 passing ones fit the column", commitLanes: 20, scrolls: false },
    { name: "60 lanes with commits are drawn wider than the column, which scrolls", commitLanes: 60, scrolls: true },
  ])("$name", ({ commitLanes, scrolls }) => {
    const crowded = busyHistory(200, 200, Array.from({ length: commitLanes }, (_, i) => (i * 7) % 200));
    const layout = viewLanes(crowded, 40, 40 + commitLanes, COLUMN);
    const xs = placedLanes(crowded.slice(40, 40 + commitLanes)).map((lane) => layout.x(lane));
    for (let i = 1; i < xs.length; i += 1) expect(xs[i] - xs[i - 1]).toBeGreaterThanOrEqual(MIN_FULL_WIDTH);
    expect(xs[0] - DOT_RADIUS - 1).toBeGreaterThanOrEqual(0);
    expect(xs.at(-1)! + DOT_RADIUS + 1).toBeLessThanOrEqual(layout.width);
    expect(layout.column).toBe(COLUMN);
    expect(layout.width > COLUMN).toBe(scrolls);
  });
});

describe("graphColumnWidth", () => {
  it.each([
    { name: "a wide list keeps the chosen width", chosen: 400, list: 2000, expected: 400 },
    {
      name: "a narrower list narrows the graph, the subject keeps its share and the others their room",
      chosen: 400,
      list: 900,
      expected: 900 - (OTHER_COLUMNS_WIDTH - 40) - SUBJECT_SHARE * 900,
    },
    { name: "never below the narrowest graph", chosen: 400, list: 300, expected: 56 },
    { name: "before the list is laid out", chosen: 180, list: null, expected: 180 },
    {
      name: "the line counts keep their room too",
      chosen: 400,
      list: 900,
      lines: true,
      expected: 900 - (OTHER_COLUMNS_WIDTH - 40) - SUBJECT_SHARE * 900 - LINES_COLUMN_WIDTH,
    },
  ])("$name", ({ chosen, list, lines, expected }) => {
    expect(graphColumnWidth(chosen, list, lines)).toBe(expected);
  });
});
