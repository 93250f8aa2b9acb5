import { describe, expect, it } from "vitest";
import {
  LANE_WIDTH,
  ROW_HEIGHT,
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

describe("segmentPath", () => {
  it("draws a lane's own segment straight and a lane change as a vertical S-curve", () => {
    expect(segmentPath({ from: { x: 7, y: 0 }, to: { x: 7, y: 12 }, lane: 0 })).toBe("M7 0V12");
    expect(segmentPath({ from: { x: 7, y: 12 }, to: { x: 21, y: 24 }, lane: 1 })).toBe(
      "M7 12C7 18 21 18 21 24",
    );
  });
});
