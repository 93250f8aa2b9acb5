// The pull-request inbox: the signed-in user's pull requests page by page.
// A page is asked for with the filters and the cursor it continues from; an
// answer is kept only while both are still what the inbox shows, so a page
// for filters the user has since changed, or one that arrives after another
// page already continued the list, is dropped.

import { errorText, type Latest } from "../bridge";
import { pullRequests, type HostingInboxPullRequest, type HostingPullRequestInboxPage, type InboxRequest } from "../hosting_bridge";
import { Store, useStore } from "../state/store";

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
}

export const EMPTY_FILTERS: InboxFilters = { closed: false, organization: null, repository: null, search: "" };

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
});

const WORD = /^[\p{Alphabetic}\p{Nd}\p{Nl}\p{No}._-]+$/u;
const NAME = /^[A-Za-z0-9._-]{1,100}$/;

// Why the filters cannot be asked for as they are, or null: one search word
// of letters, digits, "-", "." and "_"; a repository name only within an
// organization.
export function filtersProblem(filters: InboxFilters): string | null {
  const search = filters.search.trim();
  if (search !== "" && (new TextEncoder().encode(search).length > 128 || !WORD.test(search))) {
    return "Search for one word of letters, digits, “-”, “.” or “_”.";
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
    authors: [],
    repository: filters.organization === null ? null : filters.repository,
  };
}

const rowKey = (row: HostingInboxPullRequest) => `${row.repository.toLowerCase()}#${row.number}`;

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

// The inbox's pages over `fetchPage`.
export class InboxFeed {
  readonly store = new Store<InboxState>(initialInbox());
  private readonly fetchPage: FetchPage;

  constructor(fetchPage: FetchPage) {
    this.fetchPage = fetchPage;
  }

  // The first page for `filters`; the rows of other filters go at once.
  async reload(filters: InboxFilters = this.store.get().filters): Promise<void> {
    const problem = filtersProblem(filters);
    this.store.set({ filters, rows: [], hasNextPage: false, endCursor: null, error: problem });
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
    try {
      const answer = await this.fetchPage(inboxRequest(filters, after));
      if (answer.stale || !current()) return;
      const page = answer.value;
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
    }
  }
}

export const inbox = new InboxFeed((request) => pullRequests.inbox("pull-request-inbox", request));
export const useInbox = () => useStore(inbox.store);
