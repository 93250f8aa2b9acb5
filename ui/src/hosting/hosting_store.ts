// The GitHub view of the console for the shown worktree: whether the GitHub
// CLI is there, and the snapshot of the repository's open pull requests and
// recent workflow runs.

import { hosting, type HostingRepositorySnapshot, type HostingWorkflowRun } from "../bridge/hosting";
import { errorText } from "../bridge/invoke";
import { Store, useStore } from "../state/store";

export interface HostingState {
  slug: string | null;
  cliAvailable: boolean | null;
  snapshot: HostingRepositorySnapshot | null;
  loading: boolean;
  error: string | null;
  // What the last form did (a run started, a pull request opened).
  status: string | null;
  statusUrl: string | null;
}

export const hostingStore = new Store<HostingState>({
  slug: null,
  cliAvailable: null,
  snapshot: null,
  loading: false,
  error: null,
  status: null,
  statusUrl: null,
});

export const announce = (status: string | null, statusUrl: string | null = null) => hostingStore.set({ status, statusUrl });
export const useHosting = () => useStore(hostingStore);

export interface RunRow extends HostingWorkflowRun {
  workflowName: string;
}

// Every run of every workflow, newest first.
export function recentRuns(snapshot: HostingRepositorySnapshot): RunRow[] {
  const rows = snapshot.workflows.flatMap((workflow) => workflow.runs.map((run) => ({ ...run, workflowName: workflow.name })));
  return rows.sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : b.id - a.id));
}

// The word a run's, job's or step's state is shown with: its conclusion once completed.
export function runState(run: { status: string; conclusion: string | null }): string {
  return run.status === "completed" ? (run.conclusion ?? "completed") : run.status.replaceAll("_", " ");
}

// The badge classes that colour a state word.
export const runBadgeClass = (word: string) => `badge hosting-run hosting-run--${word.replaceAll(" ", "-").replaceAll("_", "-")}`;

export async function loadHosting(slug: string | null): Promise<void> {
  if (hostingStore.get().slug !== slug) hostingStore.set({ slug, snapshot: null, error: null });
  if (slug === null) return;
  hostingStore.set({ loading: true, error: null });
  try {
    const available = await hosting.githubCliAvailable();
    if (hostingStore.get().slug !== slug) return;
    hostingStore.set({ cliAvailable: available });
    if (!available) {
      hostingStore.set({ loading: false });
      return;
    }
    const answer = await hosting.repository("hosting-snapshot", slug);
    if (answer.stale || hostingStore.get().slug !== slug) return;
    hostingStore.set({ snapshot: answer.value, loading: false });
  } catch (reason) {
    if (hostingStore.get().slug !== slug) return;
    hostingStore.set({ loading: false, error: errorText(reason) });
  }
}
