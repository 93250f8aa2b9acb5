// The state of one open repository: its reference list and filter, the
// history graph's rows, the selection, the commit search and the review pane.

import { historyCommands } from "../bridge/history";
import { errorText } from "../bridge/invoke";
import type { CommitLineCounts, ReferenceQueryResponse, RepositoryReference, RepositorySummary } from "../records";
import { appStore, noticeMark, refreshSummary, showNotice } from "./app_store";
import { HistoryFeed, PAGE_SIZE } from "./history_feed";
import { canonicalJson, historyFingerprint } from "./history_fingerprint";
import { hidingBranch, historyPins } from "./incoming";
import { labelMap } from "./labels";
import { stepMatch } from "./list_navigation";
import { ReviewStore } from "./review_store";
import { Store } from "./store";
import { UndoStore } from "./undo_store";
import { ComposerStore } from "../working_tree/composer_store";
import { ConflictStore } from "../working_tree/conflict_store";
import { pollStatus } from "../working_tree/status_poller";
import { WorkingTreeStore } from "../working_tree/working_tree_store";
import { recheck, stateChanged } from "./recheck_signal";
import { repositoryCommands } from "../bridge/repositories";

const FILTER_DELAY_MS = 250;

export interface ReferencesState {
  filter: string;
  response: ReferenceQueryResponse | null;
  loading: boolean;
  error: string | null;
  pinned: string[];
}

export interface SelectionState {
  // The row the keyboard is on.
  index: number;
  // The commit shown in the review pane, and a second one to compare with.
  primary: string | null;
  compareWith: string | null;
  // Asks the graph to bring a row into view; the nonce repeats a request.
  scrollTo: { index: number; nonce: number; centre: boolean } | null;
}

export interface SearchState {
  text: string;
  includeBody: boolean;
  matches: string[];
  matchSet: ReadonlySet<string>;
  current: number;
  running: boolean;
  error: string | null;
  // A match that is not among the loaded rows is being looked for.
  seeking: boolean;
}

const pinnedKey = (path: string) => `quorvanta.pinned:${path}`;

function loadPinned(path: string): string[] {
  try {
    const stored = JSON.parse(localStorage.getItem(pinnedKey(path)) ?? "[]");
    return Array.isArray(stored) ? stored.filter((name) => typeof name === "string") : [];
  } catch {
    return [];
  }
}

export class RepositoryView {
  readonly path: string;
  readonly references: Store<ReferencesState>;
  readonly history: HistoryFeed;
  readonly selection = new Store<SelectionState>({
    index: -1,
    primary: null,
    compareWith: null,
    scrollTo: null,
  });
  readonly search = new Store<SearchState>({
    text: "",
    includeBody: false,
    matches: [],
    matchSet: new Set(),
    current: -1,
    running: false,
    error: null,
    seeking: false,
  });
  readonly review: ReviewStore;
  // What the review pane shows: a commit (or comparison) or the working tree.
  readonly pane = new Store<{ mode: "commit" | "workingTree" }>({ mode: "commit" });
  readonly workingTree: WorkingTreeStore;
  readonly conflicts: ConflictStore;
  readonly composer: ComposerStore;
  readonly undo: UndoStore;
  private filterTimer: ReturnType<typeof setTimeout> | undefined;
  // HEAD and the references when the history was last checked against them.
  private listedFingerprint: string | null = null;
  private scrollNonce = 0;
  // The pins the history was last listed with, to list it again when the
  // incoming branches change.
  private listedPins: string | null = null;
  private started = false;
  // The newest reference listing asked for.
  private referencesRead: Promise<ReferenceQueryResponse | null> = Promise.resolve(null);
  // The notice a failed jump showed (its noticeMark), while it may still be shown.
  private jumpAlert: number | null = null;

  constructor(repository: RepositorySummary) {
    this.path = repository.path;
    this.references = new Store<ReferencesState>({
      filter: "",
      response: null,
      loading: false,
      error: null,
      pinned: loadPinned(this.path),
    });
    this.history = new HistoryFeed({
      page: (cursor, slot, tagRoots) =>
        historyCommands.queryCommitHistory(`history:${slot}:${this.path}`, {
          path: this.path,
          query: this.references.get().filter,
          cursor,
          limit: PAGE_SIZE,
          pinnedBranches: this.listPins(),
          ...(tagRoots.length > 0 ? { tagRoots } : {}),
        }),
      anchored: (target, limit, slot, tagRoots) =>
        historyCommands.queryAnchoredCommitHistory(`history:${slot}:${this.path}`, {
          path: this.path,
          query: this.references.get().filter,
          target,
          limit,
          pinnedBranches: this.listPins(),
          ...(tagRoots.length > 0 ? { tagRoots } : {}),
        }),
      narrowed: () => this.references.get().filter.trim() !== "",
    });
    let shownRepository: RepositorySummary | null = null;
    this.history.subscribe(() => {
      const { repository, index } = this.history.get();
      if (repository && repository !== shownRepository) {
        shownRepository = repository;
        refreshSummary(repository);
      }
      // Rows moved: the keyboard stays on the selected commit.
      const selection = this.selection.get();
      const id = selection.compareWith ?? selection.primary;
      const at = id === null ? -1 : (index.get(id) ?? -1);
      if (id !== null && at !== selection.index) this.selection.set({ index: at });
    });
    this.review = new ReviewStore(this.path);
    this.undo = new UndoStore(this.path, (result) => {
      // The step's own note replaces what the last action said.
      showNotice(null, null, "alert", this.path);
      refreshSummary(result.repository);
      void this.workingTree.refresh(true);
    });
    // Every status answer (after each action, on the poll and when the window
    // gets the focus) checks whether HEAD or a reference moved; only then is
    // the history read again.
    this.workingTree = new WorkingTreeStore(this.path, {
      summary: (repository) => {
        refreshSummary(repository);
        this.composer.headMoved(repository);
        void this.checkForChanges(repository);
        stateChanged(this.path);
        // Any change may have come with a journal entry (a commit, a discard).
        void this.undo.refresh();
      },
      changed: () => {},
      recorded: () => void this.undo.refresh(),
    });
    this.conflicts = new ConflictStore(this.workingTree);
    this.composer = new ComposerStore(this.workingTree);
  }

  // Loads references and the first page once, when the tab is first shown;
  // reads the working tree's status while the tab is shown. Answers the
  // function that stops the polling.
  start(): () => void {
    if (!this.started) {
      this.started = true;
      this.reload();
    }
    void this.workingTree.refresh();
    recheck(this.path);
    return pollStatus(() => {
      const read = this.workingTree.refresh(false, true);
      recheck(this.path);
      return read;
    });
  }

  showWorkingTree(): void {
    this.pane.set({ mode: "workingTree" });
    this.selection.set({ primary: null, compareWith: null });
  }

  // The first page waits for the reference listing: the branches it pins
  // (the upstreams with incoming commits) come from it, and a page read
  // before would be read again as soon as the listing arrives.
  reload(): void {
    this.listedFingerprint = null;
    this.listedPins = null;
    void this.currentListing().then((listing) => {
      this.recordListed(listing);
      void this.history.reload();
    });
  }

  // Lists the references; when a newer listing overtook this one (a status
  // check after a change lists them too), waits for that one instead. Null
  // when the last listing failed.
  private async currentListing(): Promise<ReferenceQueryResponse | null> {
    let read = this.loadReferences();
    for (;;) {
      const listing = await read;
      if (listing !== null || read === this.referencesRead) return listing;
      read = this.referencesRead;
    }
  }

  // Reads references and history again, keeping the place shown (F5).
  // A repository whose own reads were paused reads again: the native side
  // takes commands in the order they are sent, this one first.
  reloadHistory(): void {
    void repositoryCommands.resumeRepositoryReads(this.path).catch(() => false);
    recheck(this.path);
    stateChanged(this.path);
    this.listedFingerprint = null;
    void this.loadReferences().then((listing) => this.recordListed(listing));
    void this.history.refresh();
  }

  // The history is read with this listing: a later check compares with it.
  // Without it, the first change after opening would only be recorded (a
  // check whose own listing was overtaken records nothing), and the quick
  // status check then answers "unchanged" until the next change.
  private recordListed(listing: ReferenceQueryResponse | null): void {
    const head = appStore.get().tabs.find((tab) => tab.path === this.path)?.head;
    if (listing === null || head === undefined || this.listedFingerprint !== null) return;
    this.listedFingerprint = historyFingerprint(this.references.get().filter, head, listing.references);
  }

  // Reads the references; when HEAD or a reference moved since the history
  // was listed, the history is read again at the same place.
  async checkForChanges(repository: RepositorySummary): Promise<void> {
    const filter = this.references.get().filter;
    const response = await this.loadReferences();
    if (response === null || filter !== this.references.get().filter) return;
    const fingerprint = historyFingerprint(filter, repository.head, response.references);
    const listed = this.listedFingerprint;
    this.listedFingerprint = fingerprint;
    if (listed !== null && listed !== fingerprint) void this.history.refresh();
  }

  // Null when the listing failed or a newer one overtook it.
  loadReferences(): Promise<ReferenceQueryResponse | null> {
    const read = this.readReferences();
    this.referencesRead = read;
    return read;
  }

  private async readReferences(): Promise<ReferenceQueryResponse | null> {
    const filter = this.references.get().filter;
    // A list already shown stays without a loading state: the periodic
    // check must not redraw the sidebar when nothing changed.
    if (this.references.get().response === null) this.references.set({ loading: true });
    try {
      const answer = await historyCommands.queryRepositoryReferences(`references:${this.path}`, this.path, filter);
      if (answer.stale) return null;
      const state = this.references.get();
      const same = state.response !== null && canonicalJson(state.response) === canonicalJson(answer.value);
      if (!same || state.loading || state.error !== null) {
        this.references.set({ response: same ? state.response : answer.value, loading: false, error: null });
      }
      if (this.listedPins !== null && JSON.stringify(this.historyPins()) !== this.listedPins) void this.history.refresh();
      return answer.value;
    } catch (reason) {
      this.references.set({ loading: false, error: errorText(reason) });
      return null;
    }
  }

  setFilter(filter: string): void {
    this.references.set({ filter });
    clearTimeout(this.filterTimer);
    this.filterTimer = setTimeout(() => {
      this.reload();
      if (this.search.get().text.trim() !== "") void this.runSearch();
    }, FILTER_DELAY_MS);
  }

  togglePinned(branch: string): void {
    const pinned = this.references.get().pinned;
    this.storePins(pinned.includes(branch) ? pinned.filter((name) => name !== branch) : [...pinned, branch]);
    this.reload();
  }

  private storePins(pinned: string[]): void {
    this.references.set({ pinned });
    try {
      localStorage.setItem(pinnedKey(this.path), JSON.stringify(pinned));
    } catch {
      // Pins then last only for this run.
    }
  }

  // The branches the history is asked to pin (./incoming).
  historyPins(): string[] {
    const { pinned, response } = this.references.get();
    return historyPins(pinned, response?.references ?? []);
  }

  private listPins(): string[] {
    const pins = this.historyPins();
    this.listedPins = JSON.stringify(pins);
    return pins;
  }

  // Shows a reference's commit. A remote branch that the local branch of
  // its name hides is pinned first, so its commits are in the history, and
  // the window says so.
  async showReference(reference: RepositoryReference): Promise<void> {
    const hiding = hidingBranch(reference, this.references.get().response?.references ?? []);
    if (hiding !== null && !this.historyPins().includes(reference.displayName)) {
      this.storePins([...this.references.get().pinned, reference.displayName]);
      showNotice(
        `${reference.displayName} was hidden from the history because the local branch ${hiding} has its name; it is pinned now, so its commits show. Unpin it with ★ beside it.`,
      );
    }
    await this.reveal(reference.peeledTarget ?? reference.target);
  }

  // The remote tags changed: refresh the list and the labels of the rows shown.
  async remoteTagsUpdated(): Promise<void> {
    const response = await this.loadReferences();
    if (response) this.history.relabel(labelMap(response.references));
  }

  // The blame of a shown patch's removed lines arrived late: read it now.
  lineBlameReady(filePath: string): void {
    this.review.blameReady(filePath);
    this.workingTree.blameReady(filePath);
  }

  // Line counts that followed their page: the rows held show them.
  lineCountsReady(counts: CommitLineCounts[]): void {
    this.history.recount(counts);
  }

  // Selection.

  select(index: number, options: { compare?: boolean; scroll?: boolean; centre?: boolean } = {}): void {
    const id = this.history.get().ids[index];
    if (id === undefined) return;
    this.withdrawJumpAlert();
    const current = this.selection.get();
    this.pane.set({ mode: "commit" });
    if (options.compare && current.primary !== null && current.primary !== id) {
      this.selection.set({ index, compareWith: id });
    } else {
      this.selection.set({ index, primary: id, compareWith: null });
    }
    if (options.scroll) this.scrollTo(index, options.centre ?? false);
    const { primary, compareWith } = this.selection.get();
    if (primary === null) return;
    if (compareWith === null) {
      this.review.showCommit(primary);
    } else {
      // The older of the two (lower in the graph) is the base.
      const rows = this.history.get().index;
      const [base, target] =
        (rows.get(primary) ?? 0) > (rows.get(compareWith) ?? 0)
          ? [primary, compareWith]
          : [compareWith, primary];
      this.review.showComparison(base, target);
    }
  }

  scrollTo(index: number, centre: boolean): void {
    this.scrollNonce += 1;
    this.selection.set({ scrollTo: { index, nonce: this.scrollNonce, centre } });
  }

  // Selects the commit with this id; a commit that is not among the rows is
  // reached through the page around it.
  async reveal(id: string): Promise<boolean> {
    let index: number | null;
    try {
      index = await this.history.jumpTo(id);
    } catch (reason) {
      showNotice(errorText(reason), null, "alert", this.path);
      this.jumpAlert = noticeMark();
      return false;
    }
    if (index === null) return false;
    this.select(index, { scroll: true, centre: true });
    return true;
  }

  // A jump's failure stays shown only until the next commit is selected.
  private withdrawJumpAlert(): void {
    if (this.jumpAlert !== null && this.jumpAlert === noticeMark()) showNotice(null, null, "alert", this.path);
    this.jumpAlert = null;
  }

  // Search.

  setSearch(change: Partial<Pick<SearchState, "text" | "includeBody">>): void {
    this.search.set(change);
  }

  async runSearch(): Promise<void> {
    const { text, includeBody } = this.search.get();
    if (text.trim() === "") {
      this.search.set({ matches: [], matchSet: new Set(), current: -1, running: false, error: null });
      return;
    }
    this.search.set({ running: true, error: null });
    try {
      const answer = await historyCommands.queryCommitSearch(`search:${this.path}`, {
        path: this.path,
        query: this.references.get().filter,
        searchQuery: text,
        includeBody,
        pinnedBranches: this.historyPins(),
      });
      if (answer.stale) return;
      const matches = answer.value.matches;
      this.search.set({ matches, matchSet: new Set(matches), current: -1, running: false });
      if (matches.length > 0) await this.stepSearch(true);
    } catch (reason) {
      this.search.set({ running: false, error: errorText(reason) });
    }
  }

  async stepSearch(forwards: boolean): Promise<void> {
    const { matches, current } = this.search.get();
    const next = stepMatch(current, matches.length, forwards);
    if (next < 0) return;
    this.search.set({ current: next, seeking: true });
    await this.reveal(matches[next]);
    this.search.set({ seeking: false });
  }

  dispose(): void {
    clearTimeout(this.filterTimer);
  }
}

const views = new Map<string, RepositoryView>();

export function repositoryView(repository: RepositorySummary): RepositoryView {
  let view = views.get(repository.path);
  if (!view) {
    view = new RepositoryView(repository);
    views.set(repository.path, view);
  }
  return view;
}

export function knownView(path: string): RepositoryView | undefined {
  return views.get(path);
}

export function dropView(path: string): void {
  views.get(path)?.dispose();
  views.delete(path);
}
