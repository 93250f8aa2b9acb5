// Small pieces the GitHub views share: times as the user's locale writes
// them, and web addresses opened in the desktop's browser.

import { openHostingUrl } from "../bridge";
import { act } from "../state/app_store";

export function when(time: string): string {
  const date = new Date(time);
  return Number.isNaN(date.getTime()) ? time : date.toLocaleString();
}

export function openOnGitHub(url: string): void {
  void act(() => openHostingUrl(url));
}
