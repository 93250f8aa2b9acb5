// This repository's pull requests besides the snapshot's open ones: how far
// each open one lags behind its target, and the pull requests merged within
// a window of days, page by page. Answers for a snapshot, repository or
// window that is no longer shown are dropped.

import { errorText, type Latest } from "../bridge/invoke";
import {
  mergedPullRequests,
  pullRequests,
  type HostingPrComparison,
  type HostingRepositorySnapshot,
  type MergedPullRequest,
  type MergedPullRequestsPage,
  type MergedWindowRequest,
} from "../bridge/hosting";
import { Store, useStore } from "../state/store";
import { compareInBatches, type Compare } from "./pr_comparisons";

export interface OpenComparisonsState {
  snapshot: HostingRepositorySnapshot | null;
  comparisons: Record<string, HostingPrComparison>;
  error: string | null;
}

// The comparisons of a snapshot's open pull requests.
export class OpenComparisons {
  readonly store = new Store<OpenComparisonsState>({ snapshot: null, comparisons: {}, error: null });
  private readonly compare: Compare;

  constructor(compare: Compare) {
    this.compare = compare;
  }

  async follow(slug: string, snapshot: HostingRepositorySnapshot): Promise<void> {
    if (this.store.get().snapshot === snapshot) return;
    this.store.set({ snapshot, comparisons: {}, error: null });
    const requests = snapshot.pullRequests.map((pull) => ({
      repository: slug,
      number: pull.number,
      baseRefName: pull.targetBranchName,
      headSha: pull.headSha,
    }));
    const current = () => this.store.get().snapshot === snapshot;
    const failure = await compareInBatches(requests, this.compare, current, (found) =>
      this.store.set({ comparisons: { ...this.store.get().comparisons, ...found } }),
    );
    if (failure !== null) this.store.set({ error: failure });
  }
}

export interface MergedSearchState {
  slug: string | null;
  // The window asked for, as days (YYYY-MM-DD, UTC, both included).
  sinceDay: string;
  untilDay: string;
  rows: MergedPullRequest[];
  nextCursor: string | null;
  searched: boolean;
  recordsComplete: boolean;
  loading: boolean;
  error: string | null;
}

const DAY = /^(\d{4})-(\d{2})-(\d{2})$/;

function validDay(day: string): boolean {
  const parts = DAY.exec(day);
  if (parts === null) return false;
  const month = Number(parts[2]);
  const date = Number(parts[3]);
  return month >= 1 && month <= 12 && date >= 1 && date <= 31;
}

// Why the days cannot be searched, or null.
export function windowProblem(sinceDay: string, untilDay: string): string | null {
  if (!validDay(sinceDay) || !validDay(untilDay)) return "Choose the first and the last day.";
  if (sinceDay > untilDay) return "The first day comes after the last.";
  return null;
}

// The window from the start of the first day to the end of the last, in UTC.
export function mergedWindow(sinceDay: string, untilDay: string, cursor: string | null): MergedWindowRequest {
  return { since: `${sinceDay}T00:00:00Z`, until: `${untilDay}T23:59:59Z`, cursor };
}

// The last seven days up to `now`'s day, in UTC.
export function lastWeek(now: Date): { sinceDay: string; untilDay: string } {
  const day = (at: Date) => at.toISOString().slice(0, 10);
  return { sinceDay: day(new Date(now.getTime() - 6 * 24 * 60 * 60 * 1000)), untilDay: day(now) };
}

type FetchMerged = (repository: string, request: MergedWindowRequest) => Promise<Latest<MergedPullRequestsPage>>;

// The search of a repository's pull requests merged within a window.
export class MergedSearch {
  readonly store: Store<MergedSearchState>;
  private readonly fetchPage: FetchMerged;
  // Counts the searches: a page of an earlier one is dropped.
  private generation = 0;

  constructor(fetchPage: FetchMerged, now: Date = new Date()) {
    this.fetchPage = fetchPage;
    this.store = new Store<MergedSearchState>({
      slug: null,
      ...lastWeek(now),
      rows: [],
      nextCursor: null,
      searched: false,
      recordsComplete: true,
      loading: false,
      error: null,
    });
  }

  // The first page for the repository and days; what another search showed goes at once.
  async search(slug: string, sinceDay: string, untilDay: string): Promise<void> {
    const problem = windowProblem(sinceDay, untilDay);
    this.generation += 1;
    this.store.set({ slug, sinceDay, untilDay, rows: [], nextCursor: null, searched: false, recordsComplete: true, error: problem, loading: false });
    if (problem !== null) return;
    await this.load(null);
  }

  // The next page of the same search.
  async more(): Promise<void> {
    const { nextCursor, loading } = this.store.get();
    if (nextCursor === null || loading) return;
    await this.load(nextCursor);
  }

  private async load(cursor: string | null): Promise<void> {
    const asked = this.store.get();
    const { slug, sinceDay, untilDay } = asked;
    if (slug === null) return;
    const generation = this.generation;
    const current = () => this.generation === generation && this.store.get().nextCursor === asked.nextCursor;
    this.store.set({ loading: true, error: null });
    try {
      const answer = await this.fetchPage(slug, mergedWindow(sinceDay, untilDay, cursor));
      if (answer.stale || !current()) return;
      const page = answer.value;
      this.store.set({
        rows: cursor === null ? page.pullRequests : [...this.store.get().rows, ...page.pullRequests],
        nextCursor: page.nextCursor,
        searched: true,
        recordsComplete: this.store.get().recordsComplete && page.recordsComplete,
        loading: false,
      });
    } catch (reason) {
      if (current()) this.store.set({ loading: false, error: errorText(reason) });
    }
  }
}

export const openComparisons = new OpenComparisons(pullRequests.comparisons);
export const useOpenComparisons = () => useStore(openComparisons.store);

export const mergedSearch = new MergedSearch((repository, request) => mergedPullRequests.mergedWithin("merged-pull-requests", repository, request));
export const useMergedSearch = () => useStore(mergedSearch.store);
