import { useLayoutEffect, useMemo, useRef } from "react";
import type { HostingRunJob } from "../bridge/hosting";
import { runBadgeClass, runState } from "./hosting_store";
import { openOnGitHub, when } from "./hosting_text";
import { shownLog } from "./job_log";
import {
  cancelRun,
  closeJobLog,
  closeRun,
  hasFailedJobs,
  openJobLog,
  rerunRun,
  showRunTab,
  useRunView,
  type RunWorkflowSources,
} from "./run_view_store";


function JobRow({ job, chosen }: { job: HostingRunJob; chosen: boolean }) {
  return (
    <li className={`hosting-job${chosen ? " is-chosen" : ""}`} data-job={job.id}>
      <div className="hosting-job__head">
        <span className={runBadgeClass(runState(job))}>{runState(job)}</span>
        <span className="hosting-job__name">{job.name}</span>
        <button className="button button--small" onClick={() => void openJobLog(job.id)}>
          Log
        </button>
      </div>
      {job.steps.length > 0 && (
        <ol className="hosting-steps">
          {job.steps.map((step) => (
            <li key={step.number} className="hosting-step">
              <span className={runBadgeClass(runState(step))}>{runState(step)}</span>
              <span>{step.name}</span>
            </li>
          ))}
        </ol>
      )}
    </li>
  );
}

// The chosen job's log, scrolled to its end, where a failure shows.
function JobLogPane({ job }: { job: HostingRunJob | undefined }) {
  const view = useRunView();
  const scroller = useRef<HTMLPreElement>(null);
  const shown = useMemo(() => (view.log === null ? null : shownLog(view.log.text)), [view.log]);
  useLayoutEffect(() => {
    if (scroller.current !== null) scroller.current.scrollTop = scroller.current.scrollHeight;
  }, [shown]);
  return (
    <section className="hosting-log" aria-label="Job log">
      <div className="hosting-log__bar">
        <strong>{job?.name ?? "Job"} log</strong>
        <span className="title-bar__spacer" />
        {job?.url && (
          <button className="button button--small" onClick={() => openOnGitHub(job.url!)}>
            Open on GitHub
          </button>
        )}
        <button className="button button--small" onClick={closeJobLog}>
          Close
        </button>
      </div>
      {view.logLoading && <div className="progress-bar" />}
      {view.logError !== null && <pre className="error-text">{view.logError}</pre>}
      {shown !== null && (view.log!.truncated || shown.hiddenLines > 0) && (
        <p className="muted hosting-log__note" role="note">
          The log is long: only its end is shown.
        </p>
      )}
      {shown !== null &&
        (shown.lines.length === 0 ? (
          <p className="muted pad">The log is empty</p>
        ) : (
          <pre ref={scroller} className="hosting-log__text mono">
            {shown.lines.join("\n")}
          </pre>
        ))}
    </section>
  );
}

// The run's workflow file as of the run's commit, then each reusable
// workflow of this repository that it calls.
function WorkflowFiles({ path, sources }: { path: string | null; sources: RunWorkflowSources }) {
  if (sources.workflowSource === null) return <p className="muted pad">GitHub did not give this run's workflow file.</p>;
  const reusable = Object.entries(sources.reusableWorkflowSources).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  return (
    <div className="hosting-workflow-files">
      <section aria-label="Workflow file">
        <h3 className="agent-panel__heading mono">{path ?? "Workflow file"}</h3>
        <pre className="hosting-workflow-file mono">{sources.workflowSource}</pre>
      </section>
      {reusable.length === 0 ? (
        <p className="muted pad">It calls no reusable workflow of this repository.</p>
      ) : (
        reusable.map(([called, text]) => (
          <section key={called} aria-label={`Reusable workflow ${called}`} data-reusable={called}>
            <h3 className="agent-panel__heading">
              Calls <span className="mono">{called}</span>
            </h3>
            <pre className="hosting-workflow-file mono">{text}</pre>
          </section>
        ))
      )}
    </div>
  );
}

// One workflow run: its state, its jobs with their steps, re-run and cancel,
// the log of a chosen job, and its workflow file.
export function RunDetails({ workflowName, workflowPath }: { workflowName: string; workflowPath: string | null }) {
  const view = useRunView();
  const details = view.details;
  if (view.runId === null) return null;
  const run = details?.run;
  const running = run !== undefined && run.status !== "completed";
  const job = details?.jobs.find((candidate) => candidate.id === view.jobId);
  return (
    <section className="hosting-run-details" aria-label="Workflow run">
      <div className="hosting-panel__bar">
        {run && <span className={runBadgeClass(runState(run))}>{runState(run)}</span>}
        <strong>{workflowName}</strong>
        {run && (
          <span className="muted">
            <span className="mono">{run.branch}</span> · {run.event} · {when(run.createdAt)}
            {run.runAttempt !== null && run.runAttempt > 1 && ` · attempt ${run.runAttempt}`}
          </span>
        )}
        <span className="title-bar__spacer" />
        <button className="button button--small" disabled={!run || running || view.acting !== null} onClick={() => void rerunRun("all")}>
          {view.acting === "rerun" ? "Re-running…" : "Re-run"}
        </button>
        <button
          className="button button--small"
          disabled={!details || !hasFailedJobs(details) || view.acting !== null}
          onClick={() => void rerunRun("failed")}
        >
          {view.acting === "rerun-failed" ? "Re-running…" : "Re-run failed"}
        </button>
        <button className="button button--small" disabled={!running || view.acting !== null} onClick={() => void cancelRun()}>
          {view.acting === "cancel" ? "Cancelling…" : "Cancel run"}
        </button>
        {run && (
          <button className="button button--small" onClick={() => openOnGitHub(run.url)}>
            Open on GitHub
          </button>
        )}
        <button className="button button--small" title="Back to the runs (Escape)" onClick={closeRun}>
          Close
        </button>
      </div>
      {details === null && view.detailsError === null && <div className="progress-bar" />}
      {view.detailsError !== null && <pre className="error-text">{view.detailsError}</pre>}
      {view.actionError !== null && <pre className="error-text">{view.actionError}</pre>}
      {view.actionDone !== null && (
        <p className="muted pad" role="status">
          {view.actionDone}
        </p>
      )}
      <div className="hosting-tabs" role="tablist" aria-label="Run views">
        {(["jobs", "workflow"] as const).map((tab) => (
          <button key={tab} role="tab" aria-selected={view.tab === tab} className={`tab${view.tab === tab ? " tab--active" : ""}`} onClick={() => void showRunTab(tab)}>
            {tab === "jobs" ? "Jobs" : "Workflow file"}
          </button>
        ))}
      </div>
      {view.tab === "workflow" && (
        <div className="hosting-run-details__body">
          {view.sources === null && view.sourcesError === null && <div className="progress-bar" />}
          {view.sourcesError !== null && <pre className="error-text">{view.sourcesError}</pre>}
          {view.sources !== null && <WorkflowFiles path={workflowPath} sources={view.sources} />}
        </div>
      )}
      {view.tab === "jobs" && (
        <div className="hosting-run-details__body">
          {details && (
            <div className="hosting-jobs">
              {details.jobs.length === 0 ? (
                <p className="muted pad">This run has no jobs yet</p>
              ) : (
                <ul className="hosting-job-list" aria-label="Jobs">
                  {details.jobs.map((item) => (
                    <JobRow key={item.id} job={item} chosen={item.id === view.jobId} />
                  ))}
                </ul>
              )}
              {!details.jobsComplete && <p className="muted pad">GitHub listed only some of this run's jobs.</p>}
            </div>
          )}
          {view.jobId !== null && <JobLogPane job={job} />}
        </div>
      )}
    </section>
  );
}
