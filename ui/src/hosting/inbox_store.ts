// The pull-request inbox: the signed-in user's pull requests page by page.
// A page is asked for with the filters and the cursor it continues from; an
// answer is kept only while both are still what the inbox shows, so a page
// for filters the user has since changed, or one that arrives after another
// page already continued the list, is dropped. Each page's open pull
// requests are then compared with their target branches, and its merged
// ones are looked up among their repository's merged pull requests for the
// merge commit they made.

import { errorText, type Latest } from "../bridge/invoke";
import {
  mergedPullRequests,
  pullRequests,
  type HostingInboxPullRequest,
  type HostingPrComparison,
  type HostingPullRequestInboxPage,
  type InboxRequest,
  type MergedPullRequestsPage,
} from "../bridge/hosting";
import { Store, useStore } from "../state/store";
import { MergedMarks, type MergedMark } from "./merged_marks";
import { compareInBatches, comparisonKey, type Compare } from "./pr_comparisons";

export type { MergedMark } from "./merged_marks";

export type InboxRole = "all" | "authored" | "assigned" | "review" | "involved";

export const INBOX_ROLES: { role: InboxRole; label: string }[] = [
  { role: "all", label: "All" },
  { role: "authored", label: "Created by me" },
  { role: "assigned", label: "Assigned to me" },
  { role: "review", label: "Review requested" },
  { role: "involved", label: "Involving me" },
];

export interface InboxFilters {
  closed: boolean;
  organization: string | null;
  repository: string | null;
  search: string;
  // Logins whose pull requests are listed, "-" before one that is left out;
  // "me" is the signed-in user.
  authors: string[];
}

export interface InboxState {
  filters: InboxFilters;
  role: InboxRole;
  viewer: string | null;
  organizations: string[];
  rows: HostingInboxPullRequest[];
  hasNextPage: boolean;
  endCursor: string | null;
  loading: boolean;
  error: string | null;
  // By row key (comparisonKey): the open rows' comparisons and the merged rows' marks.
  comparisons: Record<string, HostingPrComparison>;
  comparisonError: string | null;
  merged: Record<string, MergedMark>;
  mergedError: string | null;
}

export const EMPTY_FILTERS: InboxFilters = { closed: false, organization: null, repository: null, search: "", authors: [] };

export const initialInbox = (): InboxState => ({
  filters: EMPTY_FILTERS,
  role: "all",
  viewer: null,
  organizations: [],
  rows: [],
  hasNextPage: false,
  endCursor: null,
  loading: false,
  error: null,
  comparisons: {},
  comparisonError: null,
  merged: {},
  mergedError: null,
});

const WORD = /^[\p{Alphabetic}\p{Nd}\p{Nl}\p{No}._-]+$/u;
const NAME = /^[A-Za-z0-9._-]{1,100}$/;
const AUTHOR = /^-?[A-Za-z0-9][A-Za-z0-9-]{0,38}$/;
export const MAX_AUTHORS = 10;

// The author filter as typed: logins apart by commas or blanks.
export const parseAuthors = (text: string): string[] => text.split(/[\s,]+/).filter((term) => term !== "");

// Why the filters cannot be asked for as they are, or null: one search word
// of letters, digits, "-", "." and "_"; a repository name only within an
// organization.
export function filtersProblem(filters: InboxFilters): string | null {
  const search = filters.search.trim();
  if (search !== "" && (new TextEncoder().encode(search).length > 128 || !WORD.test(search))) {
    return "Search for one word of letters, digits, “-”, “.” or “_”.";
  }
  if (filters.authors.length > MAX_AUTHORS) return `Filter by at most ${MAX_AUTHORS} authors.`;
  if (filters.authors.some((author) => !AUTHOR.test(author))) {
    return "An author is a login of letters, digits and “-”, with “-” before it to leave it out.";
  }
  if (filters.repository !== null) {
    if (filters.organization === null) return "Choose an organization for a repository.";
    if (!NAME.test(filters.repository)) return "A repository name is letters, digits, “-”, “.” and “_”.";
  }
  return null;
}

export function inboxRequest(filters: InboxFilters, after: string | null): InboxRequest {
  const search = filters.search.trim();
  return {
    after,
    organization: filters.organization,
    closed: filters.closed,
    search: search === "" ? null : search,
    authors: filters.authors.map((author) => (author.startsWith("-") ? `-author:${author.slice(1)}` : `author:${author}`)),
    repository: filters.organization === null ? null : filters.repository,
  };
}

const rowKey = comparisonKey;

// The rows after `page` continues them: a pull request that another role
// search already brought keeps its place and takes the newer reading.
export function appendPage(rows: HostingInboxPullRequest[], page: HostingInboxPullRequest[]): HostingInboxPullRequest[] {
  const merged = [...rows];
  const index = new Map(merged.map((row, at) => [rowKey(row), at]));
  for (const row of page) {
    const at = index.get(rowKey(row));
    if (at === undefined) {
      index.set(rowKey(row), merged.length);
      merged.push(row);
    } else {
      merged[at] = row;
    }
  }
  return merged;
}

export function matchesRole(row: HostingInboxPullRequest, role: InboxRole): boolean {
  switch (role) {
    case "all":
      return true;
    case "authored":
      return row.createdByViewer;
    case "assigned":
      return row.assignedToViewer;
    case "review":
      return row.reviewRequestedFromViewer;
    case "involved":
      return row.involvedViewer;
  }
}

type FetchPage = (request: InboxRequest) => Promise<Latest<HostingPullRequestInboxPage>>;

// Where the inbox's pages, comparisons and merged pull requests come from.
export interface InboxSources {
  page: FetchPage;
  compare: Compare;
  markers: (repository: string) => Promise<MergedPullRequestsPage>;
}

// The inbox's pages over `sources`.
export class InboxFeed {
  readonly store = new Store<InboxState>(initialInbox());
  private readonly sources: InboxSources;
  // Counts the reloads: what was asked for before the last one is dropped.
  private generation = 0;
  // The merged pull requests of the repositories read since the last reload.
  private readonly marks = new MergedMarks();
  // The reads of merged pull requests under way, by repository in lower case.
  private readonly reading = new Map<string, Promise<MergedPullRequestsPage>>();

  constructor(sources: InboxSources) {
    this.sources = sources;
  }

  // The first page for `filters`; the rows of other filters go at once.
  async reload(filters: InboxFilters = this.store.get().filters): Promise<void> {
    const problem = filtersProblem(filters);
    this.generation += 1;
    this.marks.clear();
    this.reading.clear();
    this.store.set({
      filters,
      rows: [],
      hasNextPage: false,
      endCursor: null,
      error: problem,
      comparisons: {},
      comparisonError: null,
      merged: {},
      mergedError: null,
    });
    if (problem !== null) return;
    await this.load(filters, null);
  }

  // The page after the shown rows.
  async more(): Promise<void> {
    const { filters, hasNextPage, endCursor, loading } = this.store.get();
    if (!hasNextPage || endCursor === null || loading) return;
    await this.load(filters, endCursor);
  }

  setRole(role: InboxRole): void {
    this.store.set({ role });
  }

  private async load(filters: InboxFilters, after: string | null): Promise<void> {
    this.store.set({ loading: true, error: null });
    const current = () => {
      const state = this.store.get();
      return state.filters === filters && state.endCursor === after;
    };
    let page: HostingPullRequestInboxPage;
    try {
      const answer = await this.sources.page(inboxRequest(filters, after));
      if (answer.stale || !current()) return;
      page = answer.value;
      this.store.set({
        viewer: page.viewer,
        organizations: page.organizations,
        rows: after === null ? appendPage([], page.pullRequests) : appendPage(this.store.get().rows, page.pullRequests),
        hasNextPage: page.hasNextPage && page.endCursor !== null,
        endCursor: page.endCursor,
        loading: false,
      });
    } catch (reason) {
      if (!current()) return;
      this.store.set({ loading: false, error: errorText(reason) });
      return;
    }
    await this.follow(page.pullRequests);
  }

  // What the page's rows show besides themselves: the open ones' comparisons
  // and the merged ones' merge commits.
  private async follow(rows: HostingInboxPullRequest[]): Promise<void> {
    const generation = this.generation;
    const current = () => this.generation === generation;
    const open = rows
      .filter((row) => row.state === "OPEN")
      .map(({ repository, number, baseRefName, headSha }) => ({ repository, number, baseRefName, headSha }));
    await Promise.all([
      compareInBatches(open, this.sources.compare, current, (found) =>
        this.store.set({ comparisons: { ...this.store.get().comparisons, ...found } }),
      ).then((failure) => {
        if (failure !== null) this.store.set({ comparisonError: failure });
      }),
      this.markMerged(
        rows.filter((row) => row.state === "MERGED"),
        current,
      ),
    ]);
  }

  // Marks `rows` from their repositories' merged pull requests, each
  // repository read once, one after the other.
  private async markMerged(rows: HostingInboxPullRequest[], current: () => boolean): Promise<void> {
    const repositories = new Map(rows.map((row) => [row.repository.toLowerCase(), row.repository]));
    for (const repository of repositories.values()) {
      let marks = this.marks.marks(repository);
      if (marks === undefined) {
        const key = repository.toLowerCase();
        try {
          const reading = this.reading.get(key) ?? this.sources.markers(repository);
          this.reading.set(key, reading);
          const page = await reading;
          if (!current()) return;
          this.reading.delete(key);
          marks = this.marks.marks(repository) ?? this.marks.remember(repository, page);
        } catch (reason) {
          if (!current()) return;
          this.reading.delete(key);
          this.store.set({ mergedError: errorText(reason) });
          return;
        }
      }
      const found: Record<string, MergedMark> = {};
      for (const row of rows) {
        const mark = row.repository.toLowerCase() === repository.toLowerCase() ? marks.get(row.number) : undefined;
        if (mark !== undefined) found[rowKey(row)] = mark;
      }
      this.store.set({ merged: { ...this.store.get().merged, ...found } });
    }
  }
}

export const inbox = new InboxFeed({
  page: (request) => pullRequests.inbox("pull-request-inbox", request),
  compare: pullRequests.comparisons,
  markers: mergedPullRequests.markers,
});
export const useInbox = () => useStore(inbox.store);
