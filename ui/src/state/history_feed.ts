// The rows of the history graph: a window of consecutive commits of the
// listing, held as pages. The window starts at the first page, or around a
// commit the view jumped to (the anchored page), and grows downwards through
// the cursor each page hands on and upwards through anchored pages around its
// first row. Pages far from what the list shows are let go and read again
// through the request that brought them; their ids stay, so row numbers and
// the scroll height never change when a page is let go.
//
// A commit that only tags reach opens with those tags walked as well; the
// feed hands them back with every later request of that window (more rows,
// rows above, a refresh), so that they stay in it until the listing starts
// again from its top (reload) or a jump opens another window.
//
// The feed also remembers the place the list shows (the first visible commit
// and its offset): whenever rows move (rows added above, the listing read
// again after a change) it asks the list to put that commit back where it was.

import { errorText, type Latest } from "../bridge/invoke";
import type {
  CommitHistoryPage,
  CommitLineCounts,
  CommitReferenceLabel,
  CommitSummary,
  RepositorySummary,
} from "../records";
import { compactRow, rowBytes, type HistoryRow } from "./history_row";
import { Store } from "./store";

export const HISTORY_CHANGED = "commit history changed; reload from the first page";

// Page sizes: the anchored page keeps a third of its rows above the target.
export const PAGE_SIZE = 200;
export const ABOVE_PAGE_SIZE = 500;
const ABOVE_CONTEXT = Math.floor(ABOVE_PAGE_SIZE / 3);
const JUMP_CONTEXT = Math.floor(PAGE_SIZE / 3);
// Rows held on either side of what the list shows; farther pages are let go.
export const KEEP_ROWS = 1500;
// The rows held, in bytes: past this the farthest pages are let go first,
// never those in view or a page's length from it. Each row otherwise left is
// its id and its place in the index (about 150 bytes).
export const HELD_ROW_BYTES = 8 * 1024 * 1024;

export interface HistorySource {
  // A page of the listing: the first one for a null cursor. `tagRoots`: the
  // tags the window walks beyond the listing's roots.
  page(cursor: string | null, slot: string, tagRoots: string[]): Promise<Latest<CommitHistoryPage>>;
  // The page around `target`, its lanes continuing those above it.
  anchored(target: string, limit: number, slot: string, tagRoots: string[]): Promise<Latest<CommitHistoryPage>>;
  // Whether the listing may skip commits (a filter is set), so that a short
  // anchored page does not prove that nothing lies above it.
  narrowed(): boolean;
}

// How a page was read, so that it can be read again.
type PageSource =
  | { kind: "cursor"; cursor: string | null }
  | { kind: "anchor"; target: string }
  | { kind: "above"; target: string };

// A fresh window: its one page and where it goes on.
interface Listing {
  page: Page;
  nextCursor: string | null;
  startsAtTop: boolean;
  repository: RepositorySummary;
  tagRoots: string[];
}

interface Page {
  source: PageSource;
  ids: string[];
  rows: HistoryRow[] | null;
  // rowBytes of the rows held.
  bytes: number;
}

const heldPage = (source: PageSource, ids: string[], rows: HistoryRow[]): Page => ({
  source,
  ids,
  rows,
  bytes: rows.reduce((sum, row) => sum + rowBytes(row), 0),
});

// The first commit the list shows and how far its top lies below the top of
// the list's viewport (negative when it is partly scrolled out).
export interface Place {
  id: string;
  offset: number;
}

export interface HistoryState {
  // One entry per row of the window; undefined while its page is let go.
  // The three are kept up to date in place as pages arrive and go: `version`
  // tells that they changed, `layout` that rows moved (added above, or the
  // window replaced).
  rows: ReadonlyArray<HistoryRow | undefined>;
  ids: readonly string[];
  // Row index of each commit id in the window.
  index: ReadonlyMap<string, number>;
  version: number;
  layout: number;
  // The window begins with the listing's first commit.
  startsAtTop: boolean;
  complete: boolean;
  loading: boolean;
  loadingAbove: boolean;
  // Set while the listing is read again.
  reloading: boolean;
  error: string | null;
  repository: RepositorySummary | null;
  // Asks the list to show `place` again (null: the very top).
  restore: { place: Place | null; nonce: number } | null;
}

const empty: HistoryState = {
  rows: [],
  ids: [],
  index: new Map(),
  version: 0,
  layout: 0,
  startsAtTop: true,
  complete: false,
  loading: false,
  loadingAbove: false,
  reloading: false,
  error: null,
  repository: null,
  restore: null,
};

const isChanged = (message: string) => message.includes(HISTORY_CHANGED);

export class HistoryFeed extends Store<HistoryState> {
  private readonly source: HistorySource;
  private pages: Page[] = [];
  private nextCursor: string | null = null;
  // The tags the window walks beyond the listing's roots (see above).
  private tagRoots: string[] = [];
  // Bumped whenever the window is replaced, so that answers for the old one
  // are ignored.
  private listing = 0;
  private below: Promise<void> | null = null;
  private above: Promise<void> | null = null;
  private readonly refetching = new Set<Page>();
  private place: Place | null = null;
  private restoreNonce = 0;
  private visible = { first: 0, last: 0 };
  // The flat window the state hands out (see HistoryState).
  private rows: (HistoryRow | undefined)[] = [];
  private ids: string[] = [];
  private index = new Map<string, number>();
  private version = 0;
  private layout = 0;

  constructor(source: HistorySource) {
    super(empty);
    this.source = source;
  }

  // Starts the listing again from its first page, at the top of the list.
  reload(): Promise<void> {
    this.place = null;
    return this.replace(() => this.readFirst([]));
  }

  // Reads the listing again and keeps the place the list shows: from the
  // first page while the list is at the top, else the page around the first
  // commit shown (the top again when that commit is gone).
  refresh(): Promise<void> {
    const place = this.place;
    const tagRoots = this.tagRoots;
    if (place === null) return this.replace(() => this.readFirst(tagRoots));
    return this.replace(async (listing) => {
      try {
        return await this.readAround(place.id, listing, tagRoots);
      } catch (reason) {
        if (listing !== this.listing || reason === STALE) throw reason;
        this.place = null;
        return this.readFirst(tagRoots);
      }
    });
  }

  // Brings the commit into the window, reading the page around it when it
  // is not there yet; answers its row or null.
  async jumpTo(id: string): Promise<number | null> {
    const known = this.get().index.get(id);
    if (known !== undefined) return known;
    await this.replace((listing) => this.readAround(id, listing, []), { jump: true });
    return this.get().index.get(id) ?? null;
  }

  // The list reports the rows it shows and its place; far pages are let go,
  // pages let go that come into view are read again.
  showing(first: number, last: number, place: Place | null): void {
    this.visible = { first, last };
    this.place = place;
    this.releaseFarPages();
    this.refetchShownPages();
  }

  // Reads the page after the window; while one is on its way it waits for
  // that one instead. Nothing happens once the listing is complete.
  loadMore(): Promise<void> {
    if (this.below) return this.below;
    const state = this.get();
    if (state.complete || state.error !== null || state.reloading || this.pages.length === 0) return Promise.resolve();
    const cursor = this.nextCursor;
    if (cursor === null) return Promise.resolve();
    const listing = this.listing;
    this.set({ loading: true });
    this.below = (async () => {
      try {
        const answer = await this.source.page(cursor, "below", this.tagRoots);
        if (answer.stale || listing !== this.listing) return;
        const page = this.pageOf({ kind: "cursor", cursor }, answer.value.commits);
        this.pages.push(page);
        this.append(page);
        this.nextCursor = answer.value.nextCursor;
        this.publish({ complete: this.nextCursor === null, loading: false, repository: answer.value.repository });
      } catch (reason) {
        if (listing === this.listing) this.failed(errorText(reason));
      } finally {
        if (listing === this.listing) this.below = null;
      }
    })();
    return this.below;
  }

  // Reads the rows above the window from the anchored page around its first
  // row; the list keeps showing the same commits.
  loadAbove(): Promise<void> {
    if (this.above) return this.above;
    const state = this.get();
    if (state.startsAtTop || state.error !== null || state.reloading || this.pages.length === 0) {
      return Promise.resolve();
    }
    const target = this.pages[0].ids[0];
    const listing = this.listing;
    this.set({ loadingAbove: true });
    this.above = (async () => {
      try {
        const answer = await this.source.anchored(target, ABOVE_PAGE_SIZE, "above", this.tagRoots);
        if (answer.stale || listing !== this.listing) return;
        const commits = answer.value.commits;
        const at = commits.findIndex((commit) => commit.id === target);
        const added = at < 0 ? [] : commits.slice(0, at);
        if (added.length > 0) {
          this.pages.unshift(this.pageOf({ kind: "above", target }, added));
          this.rebuild();
        }
        const startsAtTop = added.length === 0 || (added.length < ABOVE_CONTEXT && !this.source.narrowed());
        this.publish({ startsAtTop, loadingAbove: false, restore: this.restoreRequest() });
      } catch (reason) {
        if (listing === this.listing) this.failed(errorText(reason));
      } finally {
        if (listing === this.listing) this.above = null;
      }
    })();
    return this.above;
  }

  // Replaces the reference labels of the rows held, keeping their places.
  relabel(labels: ReadonlyMap<string, CommitReferenceLabel[]>): void {
    for (const page of this.pages) {
      page.rows = page.rows?.map((row) => ({ ...row, references: labels.get(row.id) ?? [] })) ?? null;
      page.bytes = page.rows?.reduce((sum, row) => sum + rowBytes(row), 0) ?? 0;
    }
    for (const range of this.pageRanges()) this.write(range);
    this.publish({});
  }

  // Gives the rows held the line counts that followed their page; a row let
  // go has them when its page is read again.
  recount(counts: readonly CommitLineCounts[]): void {
    const byId = new Map(counts.map((counted) => [counted.id, counted]));
    for (const range of this.pageRanges()) {
      if (!range.page.rows?.some((row) => byId.has(row.id))) continue;
      range.page.rows = range.page.rows.map((row) => {
        const counted = byId.get(row.id);
        return counted ? { ...row, additions: counted.additions, deletions: counted.deletions } : row;
      });
      this.write(range);
    }
    this.publish({});
  }

  // The rows held at this moment and their rowBytes (for tests and measurements).
  heldRows(): number {
    return this.pages.reduce((sum, page) => sum + (page.rows?.length ?? 0), 0);
  }

  heldBytes(): number {
    return this.pages.reduce((sum, page) => sum + (page.rows ? page.bytes : 0), 0);
  }

  private async replace(
    read: (listing: number) => Promise<Listing>,
    // A jump keeps the rows shown when it fails, and the caller scrolls.
    options: { jump?: boolean } = {},
  ): Promise<void> {
    this.listing += 1;
    const listing = this.listing;
    this.below = null;
    this.above = null;
    this.refetching.clear();
    this.set({ loading: true, reloading: true, error: null });
    try {
      const fresh = await read(listing);
      if (listing !== this.listing) return;
      this.pages = [fresh.page];
      this.rebuild();
      this.nextCursor = fresh.nextCursor;
      this.tagRoots = fresh.tagRoots;
      this.publish({
        loading: false,
        loadingAbove: false,
        reloading: false,
        error: null,
        startsAtTop: fresh.startsAtTop,
        complete: fresh.nextCursor === null,
        repository: fresh.repository,
        restore: options.jump ? this.get().restore : this.restoreRequest(),
      });
    } catch (reason) {
      if (listing !== this.listing || reason === STALE) return;
      const message = errorText(reason);
      if (options.jump) {
        this.set({ loading: false, reloading: false });
        throw message;
      }
      this.failed(message);
    }
  }

  private async readFirst(tagRoots: string[]): Promise<Listing> {
    const answer = await this.source.page(null, "first", tagRoots);
    if (answer.stale) throw STALE;
    return {
      page: this.pageOf({ kind: "cursor", cursor: null }, answer.value.commits),
      nextCursor: answer.value.nextCursor,
      startsAtTop: true,
      repository: answer.value.repository,
      tagRoots: answer.value.tagRoots ?? [],
    };
  }

  private async readAround(target: string, listing: number, tagRoots: string[]): Promise<Listing> {
    const answer = await this.source.anchored(target, PAGE_SIZE, "anchor", tagRoots);
    if (answer.stale || listing !== this.listing) throw STALE;
    const commits = answer.value.commits;
    const at = commits.findIndex((commit) => commit.id === target);
    return {
      page: this.pageOf({ kind: "anchor", target }, commits),
      nextCursor: answer.value.nextCursor,
      startsAtTop: at === 0 || (at >= 0 && at < JUMP_CONTEXT && !this.source.narrowed()),
      repository: answer.value.repository,
      tagRoots: answer.value.tagRoots ?? [],
    };
  }

  private pageOf(source: PageSource, commits: CommitSummary[]): Page {
    return heldPage(source, commits.map((commit) => commit.id), commits.map(compactRow));
  }

  private restoreRequest(): HistoryState["restore"] {
    this.restoreNonce += 1;
    return { place: this.place, nonce: this.restoreNonce };
  }

  private failed(message: string): void {
    if (isChanged(message)) {
      void this.refresh();
      return;
    }
    this.set({ loading: false, loadingAbove: false, reloading: false, error: message });
  }

  // Hands out the flat window as it now is.
  private publish(change: Partial<HistoryState>): void {
    this.version += 1;
    this.set({ ...change, rows: this.rows, ids: this.ids, index: this.index, version: this.version, layout: this.layout });
  }

  // Builds the flat window anew from the pages: rows moved.
  private rebuild(): void {
    this.rows = [];
    this.ids = [];
    this.index = new Map();
    this.layout += 1;
    for (const page of this.pages) this.append(page);
  }

  // Adds a page's rows after the last row.
  private append(page: Page): void {
    page.ids.forEach((id, offset) => {
      if (!this.index.has(id)) this.index.set(id, this.ids.length);
      this.ids.push(id);
      this.rows.push(page.rows?.[offset]);
    });
  }

  // Writes a page's rows (or their absence) over its place in the window.
  private write({ page, start }: { page: Page; start: number }): void {
    for (let offset = 0; offset < page.ids.length; offset += 1) this.rows[start + offset] = page.rows?.[offset];
  }

  private pageRanges(): { page: Page; start: number; end: number }[] {
    let start = 0;
    return this.pages.map((page) => {
      const range = { page, start, end: start + page.ids.length };
      start = range.end;
      return range;
    });
  }

  private releaseFarPages(): void {
    const { first, last } = this.visible;
    const distance = ({ start, end }: { start: number; end: number }) => Math.max(0, first - end, start - last);
    let released = false;
    const release = (range: { page: Page; start: number; end: number }) => {
      range.page.rows = null;
      range.page.bytes = 0;
      this.write(range);
      released = true;
    };
    const held = this.pageRanges().filter(({ page }) => page.rows !== null && !this.refetching.has(page));
    for (const range of held) {
      if (range.end < first - KEEP_ROWS || range.start > last + KEEP_ROWS) release(range);
    }
    // Past the byte bound the farthest pages go first.
    let bytes = this.heldBytes();
    const farthestFirst = held.filter(({ page }) => page.rows !== null).sort((a, b) => distance(b) - distance(a));
    for (const range of farthestFirst) {
      if (bytes <= HELD_ROW_BYTES || distance(range) <= PAGE_SIZE) break;
      bytes -= range.page.bytes;
      release(range);
    }
    if (released) this.publish({});
  }

  private refetchShownPages(): void {
    const { first, last } = this.visible;
    for (const { page, start, end } of this.pageRanges()) {
      if (page.rows !== null || this.refetching.has(page)) continue;
      if (end > first - PAGE_SIZE && start <= last + PAGE_SIZE) void this.refetch(page);
    }
  }

  // Reads a page that was let go again through the request that brought it;
  // a page that no longer holds the same commits means the history changed.
  private async refetch(page: Page): Promise<void> {
    const listing = this.listing;
    this.refetching.add(page);
    try {
      const source = page.source;
      const answer =
        source.kind === "cursor"
          ? await this.source.page(source.cursor, `page:${source.cursor ?? ""}`, this.tagRoots)
          : await this.source.anchored(
              source.target,
              source.kind === "anchor" ? PAGE_SIZE : ABOVE_PAGE_SIZE,
              `${source.kind}:${source.target}`,
              this.tagRoots,
            );
      if (answer.stale || listing !== this.listing) return;
      let commits = answer.value.commits;
      if (source.kind === "above") {
        commits = commits.slice(0, Math.max(0, commits.findIndex((commit) => commit.id === source.target)));
      }
      const same = commits.length === page.ids.length && commits.every((commit, at) => commit.id === page.ids[at]);
      if (!same) {
        void this.refresh();
        return;
      }
      page.rows = commits.map(compactRow);
      page.bytes = page.rows.reduce((sum, row) => sum + rowBytes(row), 0);
      const range = this.pageRanges().find((candidate) => candidate.page === page);
      if (range) this.write(range);
      this.publish({});
    } catch (reason) {
      if (listing === this.listing) this.failed(errorText(reason));
    } finally {
      this.refetching.delete(page);
    }
  }
}

// Thrown inside a replacement whose answer was overtaken.
const STALE = Symbol("stale");
