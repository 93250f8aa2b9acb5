import { describe, expect, it } from "vitest";
import {
  LANE_WIDTH,
  ROW_HEIGHT,
  DOT_RADIUS,
  laneScale,
  laneX,
  rowGeometry,
  segmentPath,
  type LaneRow,
  type Segment,
} from "./lane_geometry";

// Names a segment's ends in lane terms: "top 1", "dot", "bottom 0".
function ends(segment: Segment, dotX: number): string {
  const end = (point: { x: number; y: number }) => {
    if (point.y === 0) return `top ${(point.x - LANE_WIDTH / 2) / LANE_WIDTH}`;
    if (point.y === ROW_HEIGHT) return `bottom ${(point.x - LANE_WIDTH / 2) / LANE_WIDTH}`;
    return point.x === dotX ? "dot" : `?${point.x},${point.y}`;
  };
  return `${end(segment.from)} > ${end(segment.to)}`;
}

function draw(rows: LaneRow[]) {
  return rows.map((row, index) => {
    const geometry = rowGeometry(row, rows[index - 1] ?? null, rows[index + 1] ?? null);
    return {
      width: geometry.width / LANE_WIDTH,
      strokes: geometry.segments.map((segment) => ends(segment, geometry.dot.x)).sort(),
    };
  });
}

const row = (
  lane: number,
  parentLanes: number[],
  passingLanes: number[],
  laneCount: number,
): LaneRow => ({
  lane,
  parentLanes,
  passingLanes,
  laneCount,
  parents: parentLanes.map((_, index) => `p${index}`),
});

describe("rowGeometry", () => {
  it.each([
    {
      name: "a merge, its branch and their common parent",
      // M (main; parents A, F), F (feature; parent A), A (root)
      rows: [row(0, [0, 1], [], 2), row(1, [1], [0], 2), row(0, [], [], 2)],
      expected: [
        { width: 2, strokes: ["dot > bottom 0", "dot > bottom 1"] },
        { width: 2, strokes: ["dot > bottom 1", "top 0 > bottom 0", "top 1 > dot"] },
        { width: 2, strokes: ["top 0 > dot", "top 1 > dot"] },
      ],
    },
    {
      name: "an edge that joins a trunk lane",
      // B (origin/main; parent P), A (main; parent P joins lane 0), P (root)
      rows: [row(0, [0], [], 1), row(1, [0], [0], 2), row(0, [], [], 1)],
      expected: [
        { width: 1, strokes: ["dot > bottom 0"] },
        { width: 2, strokes: ["dot > bottom 0", "top 0 > bottom 0"] },
        { width: 1, strokes: ["top 0 > dot"] },
      ],
    },
    {
      name: "the own lane still waiting below an edge that joined another lane",
      // X (lane 1) sends its edge into lane 0; lane 1 passes in the next row.
      rows: [
        row(0, [0], [], 1),
        row(1, [0], [0], 2),
        row(2, [], [0, 1], 3),
        row(0, [], [1], 2),
      ],
      expected: [
        { width: 1, strokes: ["dot > bottom 0"] },
        { width: 2, strokes: ["dot > bottom 0", "dot > bottom 1", "top 0 > bottom 0"] },
        { width: 3, strokes: ["top 0 > bottom 0", "top 1 > bottom 1"] },
        { width: 2, strokes: ["top 0 > dot", "top 1 > bottom 1"] },
      ],
    },
  ])("$name", ({ rows, expected }) => {
    expect(draw(rows)).toEqual(expected);
  });

  it("places the dot in the middle of its lane", () => {
    const geometry = rowGeometry(row(3, [3], [0], 4), null, null);
    expect(geometry.dot).toEqual({ x: laneX(3), y: ROW_HEIGHT / 2, lane: 3 });
    expect(laneX(0)).toBe(LANE_WIDTH / 2);
  });
});

describe("laneScale", () => {
  const scale = laneScale(10 * LANE_WIDTH);
  const inside = (x: number) => x - DOT_RADIUS >= 0 && x + DOT_RADIUS <= scale.width;

  it("keeps near lanes one lane apart and folds every far lane into the column, in order", () => {
    expect(scale.foldStart).toBe(8);
    for (let lane = 0; lane < scale.foldStart; lane += 1) expect(scale.x(lane)).toBe(laneX(lane));
    let previous = scale.x(scale.foldStart - 1);
    for (const lane of [8, 9, 12, 20, 60, 190, 5000]) {
      expect(scale.x(lane)).toBeGreaterThan(previous);
      expect(inside(scale.x(lane))).toBe(true);
      previous = scale.x(lane);
    }
  });

  it("draws a far commit's dot and its edges inside the column, far lanes bundled", () => {
    // A commit in lane 150 with 180 lanes passing beside it, bound for lanes 3 and 170.
    const passing = Array.from({ length: 180 }, (_, lane) => lane).filter((lane) => lane !== 150);
    const far = row(150, [3, 170], passing, 180);
    const above = row(2, [150], passing, 180);
    const geometry = rowGeometry(far, above, null, scale);
    expect(inside(geometry.dot.x)).toBe(true);
    for (const segment of geometry.segments) {
      expect(inside(segment.from.x) && inside(segment.to.x)).toBe(true);
    }
    const fromDot = geometry.segments.filter((segment) => segment.from === geometry.dot);
    expect(fromDot.map((segment) => segment.to.x)).toEqual([scale.x(3), scale.x(170)]);
    expect(geometry.segments.some((segment) => segment.to === geometry.dot && segment.from.x === scale.x(150))).toBe(
      true,
    );
    // Lanes a pixel apart are drawn once: far fewer strokes than lanes.
    expect(geometry.segments.length).toBeLessThan(60);
  });
});

describe("segmentPath", () => {
  it("draws a lane's own segment straight and a lane change as a vertical S-curve", () => {
    expect(segmentPath({ from: { x: 7, y: 0 }, to: { x: 7, y: 12 }, lane: 0 })).toBe("M7 0V12");
    expect(segmentPath({ from: { x: 7, y: 12 }, to: { x: 21, y: 24 }, lane: 1 })).toBe(
      "M7 12C7 18 21 18 21 24",
    );
  });
});
