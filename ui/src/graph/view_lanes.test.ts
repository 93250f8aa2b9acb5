import { describe, expect, it } from "vitest";
import { DOT_RADIUS, LANE_WIDTH, rowGeometry, type LaneRow } from "./lane_geometry";
import { BAND_WIDTH, MIN_LANE_GAP, viewLanes } from "./view_lanes";
import { AUTHOR_AND_ID_WIDTH, LINES_COLUMN_WIDTH, OTHER_COLUMNS_WIDTH, SUBJECT_SHARE, historyColumns } from "./use_view_lanes";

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

const commitLanes = (rows: LaneRow[]) => [...new Set(rows.map((r) => r.lane))].sort((a, b) => a - b);

// Every stroke and dot of the rows in view lies inside the column.
function expectInsideColumn(rows: LaneRow[], top: number, bottom: number, lanes: ReturnType<typeof viewLanes>, column: number) {
  for (let index = top; index < bottom; index += 1) {
    const geometry = rowGeometry(rows[index], rows[index - 1] ?? null, rows[index + 1] ?? null, lanes);
    // The dot as drawn when selected.
    expect(geometry.dot.x - DOT_RADIUS - 1).toBeGreaterThanOrEqual(0);
    expect(geometry.dot.x + DOT_RADIUS + 1).toBeLessThanOrEqual(column);
    for (const s of geometry.segments) {
      expect(Math.min(s.from.x, s.to.x)).toBeGreaterThanOrEqual(0);
      expect(Math.max(s.from.x, s.to.x)).toBeLessThanOrEqual(column);
    }
  }
}

describe("viewLanes", () => {
  const rows = busyHistory(400, 190, [2, 40, 77, 120, 151, 188]);
  const top = 200;
  const bottom = 236;
  const lanes = viewLanes(rows, top, bottom, COLUMN);
  const inView = rows.slice(top, bottom);

  it("gives every lane with a commit in view a place of its own, in lane order, apart and inside the column", () => {
    const xs = commitLanes(inView).map((lane) => lanes.x(lane));
    for (let i = 1; i < xs.length; i += 1) expect(xs[i] - xs[i - 1]).toBe(LANE_WIDTH);
    expect(lanes.width).toBe(COLUMN);
    expectInsideColumn(rows, top, bottom, lanes, COLUMN);
  });

  it("draws every other lane open in view in one band beside them, edges bending into it, and counts them", () => {
    const placed = commitLanes(inView);
    for (const lane of placed) expect(lanes.isThin(lane)).toBe(false);
    // The merges' second parents (lanes 3, 41, ...) hold no commit in view: their edges end in the band.
    const edgeOnly = [...new Set(inView.flatMap((r) => r.parentLanes))].filter((lane) => !placed.includes(lane));
    expect(edgeOnly.length).toBeGreaterThan(0);
    const others = Array.from({ length: 190 }, (_, lane) => lane).filter((lane) => !placed.includes(lane));
    const band = lanes.x(others[0]);
    for (const lane of [...others, ...edgeOnly]) {
      expect(lanes.isThin(lane)).toBe(true);
      expect(lanes.x(lane)).toBe(band);
    }
    expect(band).toBeGreaterThanOrEqual(Math.max(...placed.map((lane) => lanes.x(lane))) + 6);
    expect(band).toBeLessThanOrEqual(COLUMN);
    expect(lanes.thinCount).toBe(others.length);
  });

  it("gives lanes their whole width when there is room", () => {
    // Commits in lanes 0 to 3, merges bending into the next lane: all four placed, nothing in the band.
    const few = busyHistory(60, 4, [0, 1, 2, 3]);
    const wide = viewLanes(few, 20, 40, COLUMN);
    expect([1, 2, 3].map((lane) => wide.x(lane) - wide.x(lane - 1))).toEqual([LANE_WIDTH, LANE_WIDTH, LANE_WIDTH]);
    expect(wide.thinCount).toBe(0);
  });

  it.each([
    { name: "20 lanes with commits beside 180 open ones in a 180 px column", commitLanes: 20, column: COLUMN, placed: 20 },
    { name: "20 lanes with commits in the narrowest column", commitLanes: 20, column: 56, placed: 7 },
    { name: "22 lanes with commits in a 64 px column", commitLanes: 22, column: 64, placed: 8 },
    { name: "60 lanes with commits in a 180 px column", commitLanes: 60, column: COLUMN, placed: 27 },
  ])("$name: every dot inside the column, $placed lanes spread evenly and apart, the rest in the band", ({ commitLanes: count, column, placed }) => {
    const crowded = busyHistory(200, 200, Array.from({ length: count }, (_, i) => (i * 7) % 200));
    const layout = viewLanes(crowded, 40, 40 + count, column);
    const lanes = commitLanes(crowded.slice(40, 40 + count));
    expect(lanes).toHaveLength(count);
    const own = lanes.slice(0, placed);
    for (const lane of own) expect(layout.isThin(lane)).toBe(false);
    const xs = own.map((lane) => layout.x(lane));
    const gaps = xs.slice(1).map((x, i) => x - xs[i]);
    for (const gap of gaps) expect(gap).toBeCloseTo(gaps[0]);
    expect(gaps[0]).toBeGreaterThanOrEqual(MIN_LANE_GAP);
    // Narrower than whole lanes only when they span the room left of the band,
    // less a selected dot's room at either end.
    if (gaps[0] < LANE_WIDTH) expect(xs.at(-1)! - xs[0]).toBeGreaterThanOrEqual(column - BAND_WIDTH - 2 * (DOT_RADIUS + 1) - gaps[0]);
    // The lanes beyond them are drawn in the band, beside the last placed one.
    const beyond = lanes.slice(placed);
    for (const lane of beyond) {
      expect(layout.isThin(lane)).toBe(true);
      expect(layout.x(lane)).toBe(layout.x(199));
      expect(layout.x(lane) - xs.at(-1)!).toBeGreaterThanOrEqual(MIN_LANE_GAP);
    }
    expect(layout.crowdedCount).toBe(beyond.length);
    expect(layout.width).toBe(column);
    expectInsideColumn(crowded, 40, 40 + count, layout, column);
  });
});

describe("historyColumns", () => {
  const wideOthers = (list: number, lines: boolean) =>
    OTHER_COLUMNS_WIDTH - 40 + Math.ceil(SUBJECT_SHARE * list) + (lines ? LINES_COLUMN_WIDTH : 0);
  it.each([
    { name: "a wide list keeps the chosen width", chosen: 400, list: 2000, lines: false, graph: 400, narrow: false },
    {
      name: "a narrower list narrows the graph, the subject keeps its share and the others their room",
      chosen: 400,
      list: 900,
      lines: false,
      graph: 900 - wideOthers(900, false),
      narrow: false,
    },
    { name: "the line counts keep their room too", chosen: 400, list: 900, lines: true, graph: 900 - wideOthers(900, true), narrow: false },
    {
      name: "a graph chosen wider than the default never pushes the author and id out",
      chosen: 400,
      list: 1000,
      lines: true,
      graph: 1000 - wideOthers(1000, true),
      narrow: false,
    },
    {
      name: "a narrow list gives the author's and the commit id's room to the graph",
      chosen: 180,
      list: 600,
      lines: true,
      graph: 600 - wideOthers(600, true) + AUTHOR_AND_ID_WIDTH,
      narrow: true,
    },
    { name: "up to the chosen width", chosen: 180, list: 720, lines: true, graph: 180, narrow: true },
    { name: "a graph chosen narrow leaves the author and id", chosen: 100, list: 760, lines: true, graph: 100, narrow: false },
    { name: "never below the narrowest graph", chosen: 400, list: 300, lines: false, graph: 56, narrow: true },
    { name: "before the list is laid out", chosen: 180, list: null, lines: false, graph: 180, narrow: false },
  ])("$name", ({ chosen, list, lines, graph, narrow }) => {
    expect(historyColumns(chosen, list, lines)).toEqual({ graph, narrow });
  });
});
