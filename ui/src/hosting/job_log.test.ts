import { describe, expect, it } from "vitest";
import { shownLog } from "./job_log";

describe("shownLog", () => {
  it("takes out colour codes and keeps only the last lines of a long log", () => {
    const text = ["\u001b[36;1mstep one\u001b[0m", "two\r", "\u001b]8;;https://x\u0007link\u001b]8;;\u0007", "four", "five", ""].join("\n");
    expect(shownLog(text, 10)).toEqual({ lines: ["step one", "two", "link", "four", "five"], hiddenLines: 0 });
    expect(shownLog(text, 2)).toEqual({ lines: ["four", "five"], hiddenLines: 3 });
    expect(shownLog("", 2)).toEqual({ lines: [], hiddenLines: 0 });
  });
});
