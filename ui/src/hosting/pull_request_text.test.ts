import { describe, expect, it } from "vitest";
import { labelColors, stateTone } from "./pull_request_text";

describe("labelColors", () => {
  it.each([
    ["b60205", "#ffffff"],
    ["FBCA04", "#000000"],
    ["ffffff", "#000000"],
    ["5319E7", "#ffffff"],
    ["a2eeef", "#000000"],
  ])("%s takes %s text", (color, text) => {
    expect(labelColors(color)).toEqual({ background: `#${color.toLowerCase()}`, color: text });
  });

  it("gives no colour for anything but six hexadecimal digits", () => {
    for (const color of ["fff", "12345g", "#ffffff", "red;x:1", ""]) expect(labelColors(color)).toBeNull();
  });
});

describe("stateTone", () => {
  it("reads checks and review decisions", () => {
    expect(["SUCCESS", "FAILURE", "PENDING", "CHANGES_REQUESTED", "COMMENTED", null].map(stateTone)).toEqual([
      "ok",
      "failed",
      "pending",
      "failed",
      "neutral",
      "neutral",
    ]);
  });
});
