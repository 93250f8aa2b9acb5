// What the interface knows of the desktop it runs on, asked once at start:
// the platform (shown in About) and the clock and date conventions every
// date in the window is written with.

import { desktop, type RuntimePlatform } from "../bridge/desktop";
import { errorText } from "../bridge/invoke";
import { formatClock, formatDateTime, localeConventions, parseDateOrder, type DateConventions } from "../time_format";
import { Store } from "./store";

export interface DesktopState extends DateConventions {
  // True once the desktop answered (or failed to): dates are written from then on.
  loaded: boolean;
  platform: RuntimePlatform | null;
}

export const desktopStore = new Store<DesktopState>({
  loaded: false,
  platform: null,
  twentyFourHour: null,
  dateOrder: null,
});

// The maker's support page; the native side opens this address only.
export const SUPPORT_URL = "https://quorvanta.app/support";

// Asks the desktop for its platform and conventions, then reveals the main
// window (its focus included) now that the interface can answer. A question
// the desktop cannot answer leaves its value null: the locale decides then.
export async function loadDesktop(): Promise<void> {
  const [platform, twentyFourHour, dateOrder] = await Promise.all([
    desktop.runtimePlatform().catch(() => null),
    desktop.usesTwentyFourHourTime().catch(() => null),
    desktop.shortDateOrder().catch(() => null),
  ]);
  desktopStore.set({ loaded: true, platform, twentyFourHour, dateOrder: parseDateOrder(dateOrder) });
  await desktop.showMainWindow().catch(() => null);
}

// Opens the support page in the browser; the answer is the failure's text, or null.
export async function openSupportPage(): Promise<string | null> {
  try {
    await desktop.openSupportUrl(SUPPORT_URL);
    return null;
  } catch (reason) {
    return errorText(reason);
  }
}

// A time given in seconds since 1970, as the desktop writes dates.
export function formatTime(seconds: number): string {
  return formatDateTime(new Date(seconds * 1000), desktopStore.get());
}

// A time given in milliseconds or as text (ISO 8601); text that is no date stays as it is.
export function formatInstant(instant: number | string): string {
  const date = new Date(instant);
  if (Number.isNaN(date.getTime())) return String(instant);
  return formatDateTime(date, desktopStore.get());
}

// The wall-clock part only, to the second, for entries of this session (the console, agent messages).
export function formatClockTime(instant: number | string): string {
  const date = new Date(instant);
  if (Number.isNaN(date.getTime())) return String(instant);
  return formatClock(date, desktopStore.get().twentyFourHour ?? localeConventions().twentyFourHour, true);
}
