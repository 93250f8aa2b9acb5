// The open pull request of the inbox: its details and its files, read for
// the head commit the inbox showed; answers for a pull request that is no
// longer open are dropped.

import { errorText } from "../bridge/invoke";
import { pullRequests, type LinkedTickets, type PrDetails, type PrFiles } from "../bridge/hosting";
import { Store, useStore } from "../state/store";

// What the details need of a pull request from either list.
export interface PullRequestRef {
  repository: string;
  number: number;
  headSha: string;
  title: string;
  url: string;
  state: string;
}

export type PullRequestTab = "conversation" | "files";

export interface PullRequestViewState {
  key: string | null;
  pullRequest: PullRequestRef | null;
  tab: PullRequestTab;
  details: PrDetails | null;
  detailsError: string | null;
  tickets: LinkedTickets | null;
  files: PrFiles | null;
  filesError: string | null;
  chosenFile: string | null;
}

const closed: PullRequestViewState = {
  key: null,
  pullRequest: null,
  tab: "conversation",
  details: null,
  detailsError: null,
  tickets: null,
  files: null,
  filesError: null,
  chosenFile: null,
};

export const pullRequestView = new Store<PullRequestViewState>(closed);
export const usePullRequestView = () => useStore(pullRequestView);

export const pullRequestKey = (row: { repository: string; number: number }) => `${row.repository}#${row.number}`;

export function openPullRequest(row: PullRequestRef): void {
  const key = pullRequestKey(row);
  pullRequestView.set({ ...closed, key, pullRequest: row });
  void readDetails(row);
}

export const closePullRequest = () => pullRequestView.set(closed);

// Reads the open pull request again, at the head its details last showed:
// what to do when GitHub says it changed while loading.
export async function refreshPullRequest(): Promise<void> {
  const { pullRequest, details, tab } = pullRequestView.get();
  if (pullRequest === null) return;
  const row = { ...pullRequest, headSha: details?.headSha ?? pullRequest.headSha };
  pullRequestView.set({ pullRequest: row, details: null, detailsError: null, files: null, filesError: null });
  await Promise.all([readDetails(row), tab === "files" ? showTab("files") : Promise.resolve()]);
}

async function readDetails(row: PullRequestRef) {
  const key = pullRequestKey(row);
  const current = () => pullRequestView.get().key === key;
  void pullRequests.linkedTickets("pr-linked-tickets", row.repository, row.number).then(
    (answer) => {
      if (!answer.stale && current()) pullRequestView.set({ tickets: answer.value });
    },
    () => undefined,
  );
  try {
    const answer = await pullRequests.details("pr-details", row.repository, row.number, row.headSha);
    if (answer.stale || !current()) return;
    pullRequestView.set({ details: answer.value, detailsError: null });
  } catch (reason) {
    if (current()) pullRequestView.set({ detailsError: errorText(reason) });
  }
}

export async function showTab(tab: PullRequestTab): Promise<void> {
  pullRequestView.set({ tab });
  const { pullRequest, files, key, details } = pullRequestView.get();
  if (tab !== "files" || pullRequest === null || files !== null) return;
  try {
    // The head the details show, once read: newer than the list's.
    const head = details?.headSha ?? pullRequest.headSha;
    const answer = await pullRequests.files("pr-files", pullRequest.repository, pullRequest.number, head);
    if (answer.stale || pullRequestView.get().key !== key) return;
    pullRequestView.set({ files: answer.value, filesError: null, chosenFile: answer.value.files[0]?.path ?? null });
  } catch (reason) {
    if (pullRequestView.get().key === key) pullRequestView.set({ filesError: errorText(reason) });
  }
}

export const chooseFile = (path: string) => pullRequestView.set({ chosenFile: path });
