// Dates and times as the desktop writes them: the order of day, month and
// year and the 12- or 24-hour clock come from the desktop when it says, and
// otherwise from the locale the window runs in.

export type DateOrder = "ymd" | "dmy" | "mdy";

export interface DateConventions {
  twentyFourHour: boolean | null;
  dateOrder: DateOrder | null;
}

// The desktop's short date order as a DateOrder: the first letters of its
// day, month and year fields in order ("dd/MM/y" → "dmy"); null for anything else.
export function parseDateOrder(text: string | null): DateOrder | null {
  if (text === null) return null;
  let order = "";
  for (const letter of text.toLowerCase()) {
    if ("dmy".includes(letter) && !order.includes(letter)) order += letter;
  }
  return order === "ymd" || order === "dmy" || order === "mdy" ? order : null;
}

// The order and clock of the locale itself.
export function localeConventions(locale?: string): { twentyFourHour: boolean; dateOrder: DateOrder } {
  const sample = new Date(2024, 10, 22, 15, 0);
  const parts = new Intl.DateTimeFormat(locale, {
    year: "numeric",
    month: "numeric",
    day: "numeric",
    hour: "numeric",
  }).formatToParts(sample);
  let order = "";
  for (const part of parts) {
    if (part.type === "year") order += "y";
    else if (part.type === "month") order += "m";
    else if (part.type === "day") order += "d";
  }
  const hour = parts.find((part) => part.type === "hour")?.value ?? "15";
  return {
    twentyFourHour: hour.replace(/\D/g, "") === "15",
    dateOrder: order === "dmy" || order === "mdy" ? order : "ymd",
  };
}

const two = (value: number) => String(value).padStart(2, "0");

// The wall-clock time of a date: 09:05 or 9:05 AM (09:05:07 or 9:05:07 AM with seconds).
export function formatClock(date: Date, twentyFourHour: boolean, withSeconds = false): string {
  const rest = `${two(date.getMinutes())}${withSeconds ? `:${two(date.getSeconds())}` : ""}`;
  if (twentyFourHour) return `${two(date.getHours())}:${rest}`;
  const hour = date.getHours() % 12 === 0 ? 12 : date.getHours() % 12;
  return `${hour}:${rest} ${date.getHours() < 12 ? "AM" : "PM"}`;
}

// A local date and time: 2024-03-01 09:05, 01.03.2024 09:05 or 03/01/2024 9:05 AM.
export function formatDateTime(date: Date, conventions: DateConventions, locale?: string): string {
  const asked = conventions.twentyFourHour !== null && conventions.dateOrder !== null;
  const fallback = asked ? null : localeConventions(locale);
  const twentyFourHour = conventions.twentyFourHour ?? fallback?.twentyFourHour ?? true;
  const order = conventions.dateOrder ?? fallback?.dateOrder ?? "ymd";
  const year = String(date.getFullYear());
  const month = two(date.getMonth() + 1);
  const day = two(date.getDate());
  const datePart =
    order === "ymd" ? `${year}-${month}-${day}` : order === "dmy" ? `${day}.${month}.${year}` : `${month}/${day}/${year}`;
  return `${datePart} ${formatClock(date, twentyFourHour)}`;
}
