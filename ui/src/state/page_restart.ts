// The window loads the page again when the page's process ended; it says so
// by starting the page at "?restarted=<reason>". The page says it once: the
// flag is taken off the address as it is read, so reading the page again
// (F5 in the browser's sense, or a later restart for another reason) does not
// repeat it.

import { anyDraftKept } from "../working_tree/composer_drafts";

const REASONS: Record<string, string> = {
  crashed: "its process crashed",
  exceeded_memory_limit: "its process used more memory than it may",
  ended_on_request: "its process was ended",
};

export interface PageAddress {
  search: string;
  pathname: string;
  hash: string;
}

export interface AddressHistory {
  replaceState(data: unknown, unused: string, url: string): void;
}

// The note to show, or null when the page started normally.
export function takeRestartNote(
  address: PageAddress = window.location,
  history: AddressHistory = window.history,
  draftKept: boolean = anyDraftKept(),
): string | null {
  const parameters = new URLSearchParams(address.search);
  const reason = parameters.get("restarted");
  if (reason === null) return null;
  parameters.delete("restarted");
  const rest = parameters.toString();
  history.replaceState(null, "", `${address.pathname}${rest === "" ? "" : `?${rest}`}${address.hash}`);
  const why = REASONS[reason];
  const kept = draftKept ? " The commit message being written was kept." : "";
  return `The window's page stopped${why === undefined ? "" : ` (${why})`} and was loaded again; the open repositories were read afresh.${kept}`;
}
