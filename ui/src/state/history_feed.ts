// The rows of the history graph, fetched page by page through the cursor
// that each page hands on. A page that answers "commit history changed" (the
// references moved since the first page) starts the listing again from the
// first page; answers overtaken by a newer request are dropped.

import { errorText, type Latest } from "../bridge";
import type { CommitHistoryPage, CommitSummary, RepositorySummary } from "../records";
import { Store } from "./store";

export const HISTORY_CHANGED = "commit history changed; reload from the first page";

export type PageFetcher = (cursor: string | null) => Promise<Latest<CommitHistoryPage>>;

export interface HistoryState {
  rows: CommitSummary[];
  // Row index of each commit id.
  index: ReadonlyMap<string, number>;
  nextCursor: string | null;
  complete: boolean;
  loading: boolean;
  // Set while the first page of a new listing is on its way.
  reloading: boolean;
  error: string | null;
  repository: RepositorySummary | null;
}

const empty: HistoryState = {
  rows: [],
  index: new Map(),
  nextCursor: null,
  complete: false,
  loading: false,
  reloading: false,
  error: null,
  repository: null,
};

export class HistoryFeed extends Store<HistoryState> {
  private readonly fetchPage: PageFetcher;
  // Bumped by every reload so that a page of an older listing is ignored.
  private listing = 0;
  private restartedAfterChange = false;
  // The request on its way, which a second caller waits for instead.
  private pending: Promise<void> = Promise.resolve();

  constructor(fetchPage: PageFetcher) {
    super(empty);
    this.fetchPage = fetchPage;
  }

  // Starts the listing again from its first page. The rows shown stay until
  // the first page replaces them.
  reload(): Promise<void> {
    this.listing += 1;
    this.set({ loading: true, reloading: true, error: null });
    this.pending = this.request(null, this.listing);
    return this.pending;
  }

  // Fetches the page after the rows shown; while a page is on its way it
  // waits for that one instead. Nothing happens once the listing is complete.
  loadMore(): Promise<void> {
    const state = this.get();
    if (state.loading) return this.pending;
    if (state.complete || state.error !== null || state.nextCursor === null) return Promise.resolve();
    this.set({ loading: true });
    this.pending = this.request(state.nextCursor, this.listing);
    return this.pending;
  }

  // Loads pages until the commit is among the rows; answers its row or null.
  async loadUntilFound(id: string): Promise<number | null> {
    for (;;) {
      const found = this.get().index.get(id);
      if (found !== undefined) return found;
      const state = this.get();
      if (!state.loading && (state.complete || state.error !== null)) return null;
      const before = state.rows;
      await this.loadMore();
      const after = this.get();
      if (after.rows === before && !after.loading) return after.index.get(id) ?? null;
    }
  }

  // Replaces the reference labels of the rows shown, keeping their places.
  relabel(labels: ReadonlyMap<string, CommitSummary["references"]>): void {
    this.set({ rows: this.get().rows.map((row) => ({ ...row, references: labels.get(row.id) ?? [] })) });
  }

  private async request(cursor: string | null, listing: number): Promise<void> {
    let answer: Latest<CommitHistoryPage>;
    try {
      answer = await this.fetchPage(cursor);
    } catch (reason) {
      if (listing !== this.listing) return;
      const message = errorText(reason);
      if (cursor !== null && message.includes(HISTORY_CHANGED) && !this.restartedAfterChange) {
        this.restartedAfterChange = true;
        await this.reload();
        return;
      }
      this.set({ loading: false, reloading: false, error: message });
      return;
    }
    if (answer.stale || listing !== this.listing) return;
    const page = answer.value;
    this.restartedAfterChange = false;
    const first = cursor === null;
    const rows = first ? page.commits : [...this.get().rows, ...page.commits];
    const index = first ? new Map<string, number>() : new Map(this.get().index);
    const start = rows.length - page.commits.length;
    page.commits.forEach((commit, offset) => {
      if (!index.has(commit.id)) index.set(commit.id, start + offset);
    });
    this.set({
      rows,
      index,
      nextCursor: page.nextCursor,
      complete: page.nextCursor === null,
      loading: false,
      reloading: false,
      error: null,
      repository: page.repository,
    });
  }
}
