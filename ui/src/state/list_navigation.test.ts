import { describe, expect, it } from "vitest";
import { nextListIndex, stepMatch } from "./list_navigation";

describe("nextListIndex", () => {
  it.each([
    // key, from, expected (10 rows, 4 per page)
    ["ArrowDown", 3, 4],
    ["j", 3, 4],
    ["ArrowUp", 3, 2],
    ["k", 3, 2],
    ["ArrowDown", 9, 9],
    ["k", 0, 0],
    ["PageDown", 3, 7],
    ["PageDown", 8, 9],
    ["PageUp", 2, 0],
    ["Home", 6, 0],
    ["End", 2, 9],
    ["ArrowDown", -1, 0],
    ["k", -1, 0],
    ["End", -1, 9],
    ["Enter", 3, null],
    ["x", -1, null],
  ] as const)("%s from %i selects %s", (key, from, expected) => {
    expect(nextListIndex({ key }, from, 10, 4)).toBe(expected);
  });

  it("leaves keys with a modifier and empty lists alone", () => {
    expect(nextListIndex({ key: "j", ctrlKey: true }, 1, 10, 4)).toBeNull();
    expect(nextListIndex({ key: "Home", altKey: true }, 1, 10, 4)).toBeNull();
    expect(nextListIndex({ key: "ArrowDown" }, -1, 0, 4)).toBeNull();
  });
});

describe("stepMatch", () => {
  it.each([
    [-1, 3, true, 0],
    [-1, 3, false, 2],
    [0, 3, true, 1],
    [2, 3, true, 0],
    [0, 3, false, 2],
    [1, 3, false, 0],
    [-1, 0, true, -1],
  ] as const)("from %i of %i (forwards %s) goes to %i", (current, count, forwards, expected) => {
    expect(stepMatch(current, count, forwards)).toBe(expected);
  });
});
