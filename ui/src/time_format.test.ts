import { describe, expect, it } from "vitest";
import { formatClock, formatDateTime, parseDateOrder, type DateConventions } from "./time_format";

// 1 March 2024, 21:05:07 local time.
const evening = new Date(2024, 2, 1, 21, 5, 7);

describe("parseDateOrder", () => {
  it.each([
    ["ymd", "ymd"],
    ["dd/MM/y", "dmy"],
    ["M/d/yy", "mdy"],
    ["y-MM-dd", "ymd"],
    ["", null],
    ["weekday", null],
    [null, null],
  ])("reads %j as %j", (text, order) => {
    expect(parseDateOrder(text)).toBe(order);
  });
});

describe("formatDateTime", () => {
  it.each<[DateConventions, string]>([
    [{ twentyFourHour: true, dateOrder: "ymd" }, "2024-03-01 21:05"],
    [{ twentyFourHour: true, dateOrder: "dmy" }, "01.03.2024 21:05"],
    [{ twentyFourHour: false, dateOrder: "mdy" }, "03/01/2024 9:05 PM"],
    [{ twentyFourHour: false, dateOrder: "ymd" }, "2024-03-01 9:05 PM"],
  ])("writes the desktop's conventions %j, whatever the locale", (conventions, text) => {
    expect(formatDateTime(evening, conventions, "en-US")).toBe(text);
    expect(formatDateTime(evening, conventions, "de-DE")).toBe(text);
  });

  it("asks the locale for what the desktop leaves open", () => {
    const unknown: DateConventions = { twentyFourHour: null, dateOrder: null };
    expect(formatDateTime(evening, unknown, "en-US")).toBe("03/01/2024 9:05 PM");
    expect(formatDateTime(evening, unknown, "de-DE")).toBe("01.03.2024 21:05");
    expect(formatDateTime(evening, unknown, "sv-SE")).toBe("2024-03-01 21:05");
    expect(formatDateTime(evening, { twentyFourHour: true, dateOrder: null }, "en-US")).toBe("03/01/2024 21:05");
    expect(formatDateTime(evening, { twentyFourHour: null, dateOrder: "ymd" }, "en-US")).toBe("2024-03-01 9:05 PM");
  });
});

describe("formatClock", () => {
  it("writes noon and midnight on the 12-hour clock as 12", () => {
    expect(formatClock(new Date(2024, 0, 1, 0, 7), false)).toBe("12:07 AM");
    expect(formatClock(new Date(2024, 0, 1, 12, 7), false)).toBe("12:07 PM");
    expect(formatClock(new Date(2024, 0, 1, 0, 7), true)).toBe("00:07");
    expect(formatClock(evening, true, true)).toBe("21:05:07");
  });
});
