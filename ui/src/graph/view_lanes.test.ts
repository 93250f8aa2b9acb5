import { describe, expect, it } from "vitest";
import { DOT_RADIUS, LANE_WIDTH, rowGeometry, type LaneRow } from "./lane_geometry";
import { MIN_FULL_WIDTH, THIN_WIDTH, viewLanes } from "./view_lanes";
import { LINES_COLUMN_WIDTH, OTHER_COLUMNS_WIDTH, graphColumnWidth } from "./use_view_lanes";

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

describe("viewLanes", () => {
  const rows = busyHistory(400, 190, [2, 40, 77, 120, 151, 188]);
  const top = 200;
  const bottom = 236;
  const lanes = viewLanes(rows, top, bottom, COLUMN);
  const inView = rows.slice(top, bottom);

  it("gives every commit in view its own place, apart from the others and inside the column", () => {
    const commitLanes = [...new Set(inView.map((r) => r.lane))].sort((a, b) => a - b);
    const xs = commitLanes.map((lane) => lanes.x(lane));
    for (let i = 1; i < xs.length; i += 1) expect(xs[i] - xs[i - 1]).toBeGreaterThanOrEqual(6);
    for (const x of xs) {
      expect(x - DOT_RADIUS).toBeGreaterThanOrEqual(0);
      expect(x + DOT_RADIUS).toBeLessThanOrEqual(COLUMN);
    }
    for (const [index, r] of inView.entries()) {
      const geometry = rowGeometry(r, rows[top + index - 1], rows[top + index + 1] ?? null, lanes);
      for (const s of geometry.segments) {
        expect(Math.min(s.from.x, s.to.x)).toBeGreaterThanOrEqual(0);
        expect(Math.max(s.from.x, s.to.x)).toBeLessThanOrEqual(COLUMN);
      }
    }
  });

  it("keeps the native lane order, full room for commits and bends, thin lines for lanes passing by", () => {
    for (let lane = 1; lane < 190; lane += 1) expect(lanes.x(lane)).toBeGreaterThanOrEqual(lanes.x(lane - 1));
    // Lanes 2 and 3: a commit lane and the lane a merge edge bends into.
    const busy = new Set(inView.flatMap((r) => [r.lane, ...r.parentLanes]));
    for (const lane of busy) expect(lanes.isThin(lane)).toBe(false);
    expect(lanes.isThin(100)).toBe(true);
    expect(lanes.x(101) - lanes.x(100)).toBeLessThanOrEqual(THIN_WIDTH);
    expect(lanes.thinCount).toBe(190 - busy.size);
  });

  it("gives full lanes their whole width when there is room, and no room to lanes out of view", () => {
    // Commits in lanes 0 and 2, merges bending into lanes 1 and 3: all four full.
    const few = busyHistory(60, 4, [0, 2]);
    const wide = viewLanes(few, 20, 40, COLUMN);
    expect([1, 2, 3].map((lane) => wide.x(lane) - wide.x(lane - 1))).toEqual([LANE_WIDTH, LANE_WIDTH, LANE_WIDTH]);
    // Lane 9 appears nowhere: it takes no room after the last lane.
    expect(wide.x(9)).toBe(wide.x(4));
  });

  it("keeps 20 lanes with commits apart beside 180 passing lanes, thin lanes giving way first", () => {
    const crowded = busyHistory(100, 200, Array.from({ length: 20 }, (_, i) => i * 10));
    const tight = viewLanes(crowded, 40, 65, COLUMN);
    const xs = [...new Set(crowded.slice(40, 65).flatMap((r) => [r.lane, ...r.parentLanes]))]
      .sort((a, b) => a - b)
      .map((lane) => tight.x(lane));
    for (let i = 1; i < xs.length; i += 1) expect(xs[i] - xs[i - 1]).toBeGreaterThanOrEqual(6);
    expect(xs.at(-1)! + DOT_RADIUS).toBeLessThanOrEqual(COLUMN);
  });

  it("moves lanes a little at a time while the view scrolls a pixel at a time", () => {
    // Commits on lanes far apart, changing every 30 rows: lanes grow and
    // shrink as those rows come into view.
    const changing = Array.from({ length: 300 }, (_, index) => {
      const lane = [5, 90, 170][Math.floor(index / 30) % 3];
      const passing = Array.from({ length: 180 }, (_, l) => l).filter((l) => l !== lane);
      return row(lane, [lane], passing, 180);
    });
    let previous = viewLanes(changing, 50, 86, COLUMN);
    let largest = 0;
    for (let pixel = 1; pixel <= 24 * 60; pixel += 1) {
      const top = 50 + pixel / 24;
      const next = viewLanes(changing, top, top + 36, COLUMN);
      for (let lane = 0; lane < 180; lane += 1) largest = Math.max(largest, Math.abs(next.x(lane) - previous.x(lane)));
      previous = next;
    }
    expect(largest).toBeLessThan(MIN_FULL_WIDTH / 2);
    // 1,440 layouts of 180 lanes: seconds on a loaded machine.
  }, 30_000);
});

describe("graphColumnWidth", () => {
  it.each([
    { name: "a wide list keeps the chosen width", chosen: 400, list: 2000, expected: 400 },
    { name: "a narrower list narrows the graph, the others keep their room", chosen: 400, list: 700, expected: 700 - OTHER_COLUMNS_WIDTH },
    { name: "never below the narrowest graph", chosen: 400, list: 300, expected: 56 },
    { name: "before the list is laid out", chosen: 180, list: null, expected: 180 },
    {
      name: "the line counts keep their room too",
      chosen: 400,
      list: 700,
      lines: true,
      expected: 700 - OTHER_COLUMNS_WIDTH - LINES_COLUMN_WIDTH,
    },
  ])("$name", ({ chosen, list, lines, expected }) => {
    expect(graphColumnWidth(chosen, list, lines)).toBe(expected);
  });
});
