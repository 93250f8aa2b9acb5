// Fetching every remote of a repository: on request, and on its own every
// few minutes while the repository's tab is shown. The automatic runs are
// logged as automatic; their failure is kept for the fetch button's
// tooltip rather than interrupting the user.

import type { ActionResult } from "../action_records";
import { errorText, wasCancelled } from "../bridge/invoke";
import { remoteCommands } from "../bridge/remotes";
import { applyAnswer } from "../plans/apply_answer";
import { noticeMark, showConsole, showNotice } from "../state/app_store";
import type { RepositoryView } from "../state/repository_view";
import { Store } from "../state/store";
import { followUserActions } from "../state/user_actions";
import { changedTagsStore } from "./changed_tags";

export const AUTO_FETCH_MS = 5 * 60 * 1000;

const FAST_FORWARDED = "Fast-forwarded local branches: ";

// The local branches a fetch's answer names as fast-forwarded.
export function fastForwardedBranches(answer: ActionResult): string[] {
  const line = answer.output.split("\n").find((text) => text.startsWith(FAST_FORWARDED));
  return line === undefined ? [] : line.slice(FAST_FORWARDED.length).split(", ");
}

// A branch the fetch left behind, with the reason.
const NOT_FAST_FORWARDED = "fetched; ";

// What a fetch moved: its summary line of the branches it fast-forwarded,
// and for the checked-out one, that the working tree moved with it; then
// each branch it did not move, and why.
export function fetchOutcome(answer: ActionResult): string | null {
  const lines = answer.output.split("\n");
  const told: string[] = [];
  const line = lines.find((text) => text.startsWith(FAST_FORWARDED));
  if (line !== undefined) {
    const head = answer.repository.head;
    const current = head.kind === "branch" ? head.name : null;
    const moved = line.slice(FAST_FORWARDED.length).split(", ");
    told.push(
      current !== null && moved.includes(current)
        ? `${line}. ${current} is checked out: its working tree moved with it.`
        : `${line}.`,
    );
  }
  for (const left of lines.filter((text) => text.startsWith(NOT_FAST_FORWARDED))) told.push(`${left}.`);
  return told.length === 0 ? null : told.join(" ");
}

export interface FetchState {
  running: "manual" | "automatic" | null;
  lastAutomaticError: string | null;
  lastFetchedAt: number | null;
  // The last fetch the user asked for was cancelled (shown quietly).
  cancelled: boolean;
}

export class FetchStore extends Store<FetchState> {
  private readonly view: RepositoryView;

  constructor(view: RepositoryView) {
    super({ running: null, lastAutomaticError: null, lastFetchedAt: null, cancelled: false });
    this.view = view;
    // "Fetch cancelled" speaks of the last action only: the next one withdraws it.
    followUserActions(view.path, () => {
      if (this.get().cancelled) this.set({ cancelled: false });
    });
  }

  private inFlight: Promise<boolean> | null = null;

  // The local branches the last fetch that succeeded fast-forwarded.
  fastForwarded: readonly string[] = [];

  // Answers whether the fetch succeeded; a call while one runs waits for it.
  fetch(automatic: boolean, tags?: "all"): Promise<boolean> {
    if (this.inFlight === null) {
      this.inFlight = this.run(automatic, tags).finally(() => {
        this.inFlight = null;
      });
    }
    return this.inFlight;
  }

  private async run(automatic: boolean, tags?: "all"): Promise<boolean> {
    this.set({ running: automatic ? "automatic" : "manual", cancelled: false });
    if (!automatic) showConsole();
    const since = automatic ? null : noticeMark();
    try {
      const answer = await remoteCommands.fetchAllRemotes(this.view.path, automatic, tags);
      this.fastForwarded = fastForwardedBranches(answer);
      this.set({ running: null, lastFetchedAt: Date.now(), lastAutomaticError: null });
      applyAnswer(this.view, answer, "neutral", fetchOutcome(answer), since);
      void changedTagsStore(this.view).check(answer.output);
      return true;
    } catch (reason) {
      const failure = errorText(reason);
      if (wasCancelled(failure)) {
        this.set({ running: null, cancelled: true });
        return false;
      }
      this.set({ running: null, ...(automatic ? { lastAutomaticError: failure } : {}) });
      if (!automatic) showNotice(failure, null, "alert", this.view.path);
      void changedTagsStore(this.view).check(failure);
      return false;
    }
  }

  // Fetches every AUTO_FETCH_MS while `hasRemotes()`; answers the stop.
  startAutomatic(hasRemotes: () => boolean): () => void {
    const timer = setInterval(() => {
      if (hasRemotes()) void this.fetch(true);
    }, AUTO_FETCH_MS);
    return () => clearInterval(timer);
  }
}

const stores = new Map<string, FetchStore>();

export function fetchStore(view: RepositoryView): FetchStore {
  let store = stores.get(view.path);
  if (!store) {
    store = new FetchStore(view);
    stores.set(view.path, store);
  }
  return store;
}
