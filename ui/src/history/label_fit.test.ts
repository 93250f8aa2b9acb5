import { describe, expect, it } from "vitest";
import { LABEL_GAP, MORE_WIDTH, fittingLabels, labelWidth } from "./label_fit";

describe("fittingLabels", () => {
  const room = (names: string[]) => names.reduce((sum, name) => sum + labelWidth(name) + LABEL_GAP, 0);
  const four = ["main", "origin/main", "release-candidate-2024", "v10.4.2"];
  it.each([
    { name: "all labels when they fit", room: room(four), shown: 4 },
    { name: "one pixel short: the last gives way to the +N pill", room: room(four) - 1, shown: 3 },
    { name: "the first ones that fit beside the pill", room: room(four.slice(0, 2)) + MORE_WIDTH + LABEL_GAP, shown: 2 },
    { name: "only the pill when not even the first fits", room: MORE_WIDTH + LABEL_GAP + 10, shown: 0 },
    { name: "no room at all", room: -50, shown: 0 },
  ])("$name", ({ room: available, shown }) => {
    expect(fittingLabels(four, available)).toBe(shown);
  });

  it("counts a long name at the label's widest", () => {
    expect(labelWidth("x".repeat(200))).toBe(labelWidth("x".repeat(100)));
  });
});
