import { describe, expect, it } from "vitest";
import { dropPlacement, movesCommit, reorderedIds } from "./drag_reorder";
import { selectedRange } from "./selection_range";

describe("dragging a commit", () => {
  it.each([
    [0, "before"],
    [11, "before"],
    [12, "after"],
    [23, "after"],
  ] as const)("a drop %i px into a 24 px row places it %s the row", (offset, placement) => {
    expect(dropPlacement(offset, 24)).toBe(placement);
  });

  const ids = ["d", "c", "b", "a"];
  it.each([
    ["a", "d", "before", ["a", "d", "c", "b"]],
    ["d", "a", "after", ["c", "b", "a", "d"]],
    ["d", "b", "before", ["c", "d", "b", "a"]],
    ["b", "c", "before", ["d", "b", "c", "a"]],
    ["c", "b", "after", ["d", "b", "c", "a"]],
  ] as const)("%s dropped %2$s… %s %s gives %j", (source, target, placement, expected) => {
    expect(reorderedIds(ids, source, target, placement)).toEqual(expected);
    expect(movesCommit(ids, source, target, placement)).toBe(true);
  });

  it.each([
    ["c", "c", "before"],
    ["c", "b", "before"],
    ["c", "d", "after"],
    ["x", "b", "after"],
  ] as const)("%s dropped %s %s leaves the order as it is", (source, target, placement) => {
    expect(movesCommit(ids, source, target, placement)).toBe(false);
  });
});

describe("the commits an action works on", () => {
  const ids = ["d", "c", "b", "a"];
  const index = new Map(ids.map((id, at) => [id, at]));
  it.each([
    [null, null, []],
    ["c", null, ["c"]],
    ["c", "a", ["c", "b", "a"]],
    ["a", "c", ["c", "b", "a"]],
    ["c", "gone", ["c"]],
    ["gone", "c", []],
  ] as const)("from %s to %s: %j", (primary, compareWith, expected) => {
    expect(selectedRange(ids, index, primary, compareWith)).toEqual(expected);
  });
});
