import { useEffect, useState } from "react";
import type { HostingRepositorySnapshot } from "../bridge/hosting";
import { recentRuns, runBadgeClass, runState } from "./hosting_store";
import { when } from "./hosting_text";
import { RunDetails } from "./RunDetails";
import { openRun, useRunView, watchOpenRun } from "./run_view_store";
import { WorkflowDispatchDialog } from "./WorkflowDispatchDialog";

// The repository's workflows and their recent runs; a chosen run opens
// beside the list.
export function ActionsView({ slug, cwd, remote, snapshot }: { slug: string; cwd: string; remote: string; snapshot: HostingRepositorySnapshot }) {
  const view = useRunView();
  const [workflowId, setWorkflowId] = useState<number | null>(null);
  const [dispatching, setDispatching] = useState(false);
  useEffect(() => watchOpenRun(slug), [slug]);
  const workflow = snapshot.workflows.find((candidate) => candidate.id === workflowId) ?? null;
  const runs = recentRuns(snapshot).filter((run) => workflow === null || run.workflowId === workflow.id);
  const openRow = recentRuns(snapshot).find((run) => run.id === view.runId);
  const openName = openRow?.workflowName ?? "Workflow run";
  const openPath = snapshot.workflows.find((candidate) => candidate.id === openRow?.workflowId)?.path ?? null;
  return (
    <div className="hosting-panel__lists">
      <section className="hosting-list hosting-runs" aria-label="Workflow runs">
        <div className="hosting-filters">
          <select
            aria-label="Workflow"
            value={workflowId ?? ""}
            onChange={(event) => setWorkflowId(event.target.value === "" ? null : Number(event.target.value))}
          >
            <option value="">All workflows ({snapshot.workflows.length})</option>
            {snapshot.workflows.map((candidate) => (
              <option key={candidate.id} value={candidate.id}>
                {candidate.name}
                {candidate.state !== "active" ? ` (${candidate.state.replaceAll("_", " ")})` : ""}
              </option>
            ))}
          </select>
          <button
            className="button button--small"
            disabled={workflow === null}
            title={workflow === null ? "Choose a workflow to run" : `Run ${workflow.name} by hand`}
            onClick={() => setDispatching(true)}
          >
            Run workflow…
          </button>
        </div>
        {runs.length === 0 ? (
          <p className="muted pad">No workflow runs</p>
        ) : (
          <ul className="agent-list">
            {runs.map((run) => (
              <li key={run.id} className={`agent-list__item hosting-run-row${run.id === view.runId ? " is-chosen" : ""}`} data-run={run.id}>
                <span className={runBadgeClass(runState(run))}>
                  {runState(run)}
                </span>
                <button className="hosting-link agent-list__title" title="Show the run's jobs" onClick={() => openRun(slug, run.id)}>
                  {run.workflowName}
                </button>
                <span className="mono muted">{run.branch}</span>
                <span className="muted">{run.event}</span>
                <span className="muted">{when(run.createdAt)}</span>
              </li>
            ))}
          </ul>
        )}
      </section>
      <section className="hosting-list hosting-run-pane">
        {view.runId === null ? <p className="muted pad">Choose a run to see its jobs, steps and logs</p> : <RunDetails workflowName={openName} workflowPath={openPath} />}
      </section>
      {dispatching && workflow !== null && (
        <WorkflowDispatchDialog slug={slug} cwd={cwd} remote={remote} workflow={workflow} onClose={() => setDispatching(false)} />
      )}
    </div>
  );
}
