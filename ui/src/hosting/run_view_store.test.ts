import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { HostingRunDetails, HostingRunLog } from "../bridge/hosting";

const details = vi.fn();
const jobLog = vi.fn();
const rerun = vi.fn();
vi.mock("../bridge/hosting", () => ({
  workflowRuns: { details, jobLog, rerun, cancel: vi.fn() },
}));
vi.mock("./hosting_store", () => ({ hostingStore: { get: () => ({ slug: null }) }, loadHosting: vi.fn() }));

const { RUN_POLL_MS, closeRun, openJobLog, openRun, rerunRun, runView, showRunTab } = await import("./run_view_store");

const runDetails = (id: number, status: string): HostingRunDetails => ({
  run: {
    id,
    runAttempt: 1,
    workflowId: 1,
    event: "push",
    status,
    conclusion: status === "completed" ? "failure" : null,
    branch: "main",
    createdAt: "",
    startedAt: null,
    updatedAt: "",
    url: "",
  },
  jobs: [],
  jobsComplete: true,
  workflowSource: null,
  reusableWorkflowSources: {},
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

beforeEach(() => {
  vi.useFakeTimers();
  details.mockReset();
  jobLog.mockReset();
  rerun.mockReset();
  closeRun();
});
afterEach(() => vi.useRealTimers());

describe("the open run", () => {
  it("drops the answer for a run that is no longer open", async () => {
    const first = deferred<{ stale: false; value: HostingRunDetails }>();
    details.mockReturnValueOnce(first.promise).mockResolvedValueOnce({ stale: false, value: runDetails(2, "completed") });
    openRun("o/r", 1);
    openRun("o/r", 2);
    await vi.advanceTimersByTimeAsync(0);
    first.resolve({ stale: false, value: runDetails(1, "completed") });
    await vi.advanceTimersByTimeAsync(0);
    expect(runView.get().details?.run.id).toBe(2);
  });

  it("reads a running run again until it completes, and stops when it is closed", async () => {
    details
      .mockResolvedValueOnce({ stale: false, value: runDetails(1, "in_progress") })
      .mockResolvedValueOnce({ stale: false, value: runDetails(1, "completed") })
      .mockResolvedValue({ stale: false, value: runDetails(3, "in_progress") });
    openRun("o/r", 1);
    await vi.advanceTimersByTimeAsync(RUN_POLL_MS);
    expect(details).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(RUN_POLL_MS * 3);
    expect(details).toHaveBeenCalledTimes(2);
    expect(runView.get().details?.run.status).toBe("completed");

    openRun("o/r", 3);
    await vi.advanceTimersByTimeAsync(0);
    closeRun();
    await vi.advanceTimersByTimeAsync(RUN_POLL_MS * 3);
    expect(details).toHaveBeenCalledTimes(3);
  });

  it("keeps only the log of the job chosen last, and reads the run again after a re-run", async () => {
    details.mockResolvedValue({ stale: false, value: runDetails(1, "completed") });
    const slow = deferred<{ stale: false; value: HostingRunLog }>();
    jobLog.mockReturnValueOnce(slow.promise).mockResolvedValueOnce({ stale: false, value: { text: "second", truncated: false } });
    openRun("o/r", 1);
    await vi.advanceTimersByTimeAsync(0);
    const firstLog = openJobLog(7);
    await openJobLog(8);
    slow.resolve({ stale: false, value: { text: "first", truncated: false } });
    await firstLog;
    expect(runView.get()).toMatchObject({ jobId: 8, log: { text: "second" } });

    rerun.mockRejectedValueOnce("GitHub could not rerun this run.").mockResolvedValueOnce(null);
    await rerunRun("failed");
    expect(runView.get()).toMatchObject({ acting: null, actionError: "GitHub could not rerun this run." });
    await rerunRun("failed");
    expect(rerun).toHaveBeenLastCalledWith("o/r", 1, "failed");
    expect(runView.get()).toMatchObject({ acting: null, actionError: null, actionDone: "Re-run of the failed jobs requested." });
    expect(details).toHaveBeenCalledTimes(2);
  });

  it("reads the workflow files only when their tab is shown, once per run, and keeps them through the poll", async () => {
    const withSources = { ...runDetails(1, "in_progress"), workflowSource: "name: CI\n", reusableWorkflowSources: { "./.github/workflows/build.yml": "on: workflow_call\n" } };
    details.mockImplementation((_slot: string, _slug: string, _runId: number, includeWorkflowSource: boolean) =>
      Promise.resolve({ stale: false, value: includeWorkflowSource ? withSources : runDetails(1, "in_progress") }),
    );
    openRun("o/r", 1);
    await vi.advanceTimersByTimeAsync(RUN_POLL_MS);
    expect(details.mock.calls.map((call) => call[3])).toEqual([false, false]);
    await showRunTab("workflow");
    await showRunTab("jobs");
    await showRunTab("workflow");
    expect(details.mock.calls.map((call) => call[3])).toEqual([false, false, true]);
    await vi.advanceTimersByTimeAsync(RUN_POLL_MS);
    expect(details.mock.calls.at(-1)?.[3]).toBe(false);
    expect(runView.get().sources).toEqual({ workflowSource: "name: CI\n", reusableWorkflowSources: { "./.github/workflows/build.yml": "on: workflow_call\n" } });

    // Another run: its own files, and a late answer for the first is dropped.
    const late = deferred<{ stale: false; value: HostingRunDetails }>();
    details.mockReset();
    details.mockResolvedValue({ stale: false, value: runDetails(2, "completed") });
    openRun("o/r", 2);
    expect(runView.get()).toMatchObject({ tab: "jobs", sources: null });
    details.mockReturnValueOnce(late.promise);
    const reading = showRunTab("workflow");
    openRun("o/r", 3);
    late.resolve({ stale: false, value: withSources });
    await reading;
    expect(runView.get()).toMatchObject({ runId: 3, sources: null });
  });
});
