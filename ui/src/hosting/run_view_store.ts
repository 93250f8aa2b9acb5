// The open workflow run: its jobs and steps, the log of the chosen job, its
// workflow file with the reusable workflows it calls (read when the user
// asks for them), and re-run and cancel. A run that has not completed is
// read again every few seconds, without its files; answers for a run or job
// that is no longer open are dropped.

import { errorText } from "../bridge/invoke";
import { workflowRuns, type HostingRunDetails, type HostingRunLog, type RerunMode } from "../bridge/hosting";
import { Store, useStore } from "../state/store";
import { hostingStore, loadHosting } from "./hosting_store";

export type RunTab = "jobs" | "workflow";

// The run's workflow file at its head commit, null when GitHub gave none,
// and the reusable workflows it calls by their path as written ("./…").
export interface RunWorkflowSources {
  workflowSource: string | null;
  reusableWorkflowSources: Record<string, string>;
}

export interface RunViewState {
  slug: string | null;
  runId: number | null;
  tab: RunTab;
  details: HostingRunDetails | null;
  detailsError: string | null;
  sources: RunWorkflowSources | null;
  sourcesError: string | null;
  jobId: number | null;
  log: HostingRunLog | null;
  logLoading: boolean;
  logError: string | null;
  acting: "rerun" | "rerun-failed" | "cancel" | null;
  actionError: string | null;
  actionDone: string | null;
}

const closed: RunViewState = {
  slug: null,
  runId: null,
  tab: "jobs",
  details: null,
  detailsError: null,
  sources: null,
  sourcesError: null,
  jobId: null,
  log: null,
  logLoading: false,
  logError: null,
  acting: null,
  actionError: null,
  actionDone: null,
};

export const runView = new Store<RunViewState>(closed);
export const useRunView = () => useStore(runView);

export const RUN_POLL_MS = 5000;
let poll: ReturnType<typeof setTimeout> | null = null;

function stopPolling() {
  if (poll !== null) clearTimeout(poll);
  poll = null;
}

const isOpen = (slug: string, runId: number) => runView.get().slug === slug && runView.get().runId === runId;

export async function readRun(slug: string, runId: number): Promise<void> {
  stopPolling();
  try {
    const answer = await workflowRuns.details("hosting-run-details", slug, runId, false);
    if (answer.stale || !isOpen(slug, runId)) return;
    runView.set({ details: answer.value, detailsError: null });
    if (answer.value.run.status !== "completed") poll = setTimeout(() => void readRun(slug, runId), RUN_POLL_MS);
  } catch (reason) {
    if (isOpen(slug, runId)) runView.set({ detailsError: errorText(reason) });
  }
}

export function openRun(slug: string, runId: number): void {
  if (isOpen(slug, runId)) return;
  runView.set({ ...closed, slug, runId });
  void readRun(slug, runId);
}

// While the Actions view is shown: the open run read again (and polled
// while it runs); answers the function that stops the polling.
export function watchOpenRun(slug: string): () => void {
  const open = runView.get();
  if (open.slug !== null && open.slug !== slug) closeRun();
  else if (open.slug !== null && open.runId !== null) void readRun(open.slug, open.runId);
  return stopPolling;
}

// Shows the run's jobs or its workflow file; the file is read the first
// time it is shown.
export async function showRunTab(tab: RunTab): Promise<void> {
  runView.set({ tab });
  const { slug, runId, sources } = runView.get();
  if (tab !== "workflow" || slug === null || runId === null || sources !== null) return;
  runView.set({ sourcesError: null });
  try {
    const answer = await workflowRuns.details("hosting-run-sources", slug, runId, true);
    if (answer.stale || !isOpen(slug, runId)) return;
    const { workflowSource, reusableWorkflowSources } = answer.value;
    runView.set({ sources: { workflowSource, reusableWorkflowSources }, sourcesError: null });
  } catch (reason) {
    if (isOpen(slug, runId)) runView.set({ sourcesError: errorText(reason) });
  }
}

export function closeRun(): void {
  stopPolling();
  runView.set(closed);
}

export async function openJobLog(jobId: number): Promise<void> {
  const { slug, runId } = runView.get();
  if (slug === null || runId === null) return;
  runView.set({ jobId, log: null, logError: null, logLoading: true });
  const current = () => isOpen(slug, runId) && runView.get().jobId === jobId;
  try {
    const answer = await workflowRuns.jobLog("hosting-job-log", slug, runId, jobId);
    if (answer.stale || !current()) return;
    runView.set({ log: answer.value, logLoading: false });
  } catch (reason) {
    if (current()) runView.set({ logError: errorText(reason), logLoading: false });
  }
}

export function closeJobLog(): void {
  runView.set({ jobId: null, log: null, logError: null, logLoading: false });
}

async function act(kind: RunViewState["acting"] & string, done: string, action: (slug: string, runId: number) => Promise<unknown>) {
  const { slug, runId } = runView.get();
  if (slug === null || runId === null || runView.get().acting !== null) return;
  runView.set({ acting: kind, actionError: null, actionDone: null });
  try {
    await action(slug, runId);
    if (!isOpen(slug, runId)) return;
    runView.set({ acting: null, actionDone: done });
    await readRun(slug, runId);
    if (hostingStore.get().slug === slug) void loadHosting(slug);
  } catch (reason) {
    if (isOpen(slug, runId)) runView.set({ acting: null, actionError: errorText(reason) });
  }
}

export const rerunRun = (mode: RerunMode) =>
  act(mode === "all" ? "rerun" : "rerun-failed", mode === "all" ? "Re-run requested." : "Re-run of the failed jobs requested.", (slug, runId) =>
    workflowRuns.rerun(slug, runId, mode),
  );

export const cancelRun = () => act("cancel", "Cancellation requested.", (slug, runId) => workflowRuns.cancel(slug, runId));

// The conclusions after which GitHub re-runs the failed jobs.
export const hasFailedJobs = (details: HostingRunDetails) =>
  details.run.status === "completed" &&
  (["failure", "cancelled", "timed_out", "startup_failure"].includes(details.run.conclusion ?? "") ||
    details.jobs.some((job) => job.conclusion === "failure"));
