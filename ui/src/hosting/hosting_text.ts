// Small pieces the GitHub views share: times as the desktop writes them,
// and web addresses opened in the desktop's browser.

import { openHostingUrl } from "../bridge/desktop";
import { act } from "../state/app_store";
import { formatInstant } from "../state/desktop_store";

export function when(time: string): string {
  return formatInstant(time);
}

export function openOnGitHub(url: string): void {
  void act(() => openHostingUrl(url));
}
