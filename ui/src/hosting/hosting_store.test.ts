import { describe, expect, it } from "vitest";
import type { HostingRepositorySnapshot, HostingWorkflowRun } from "../bridge/hosting";
import { recentRuns, runState } from "./hosting_store";

const run = (id: number, createdAt: string, status = "completed", conclusion: string | null = "success"): HostingWorkflowRun => ({
  id,
  runAttempt: 1,
  workflowId: 1,
  event: "push",
  status,
  conclusion,
  branch: "main",
  createdAt,
  startedAt: null,
  updatedAt: createdAt,
  url: `https://github.com/o/n/actions/runs/${id}`,
});

describe("recentRuns", () => {
  it("merges the runs of every workflow, newest first, each named by its workflow", () => {
    const snapshot: HostingRepositorySnapshot = {
      provider: "github",
      repository: "o/n",
      pullRequests: [],
      workflows: [
        { id: 1, name: "CI", path: "ci.yml", state: "active", url: "", runs: [run(1, "2026-12-01T10:00:00Z"), run(4, "2026-12-03T10:00:00Z")] },
        { id: 2, name: "Release", path: "release.yml", state: "active", url: "", runs: [run(2, "2026-12-02T10:00:00Z"), run(3, "2026-12-03T10:00:00Z")] },
      ],
    };
    expect(recentRuns(snapshot).map((row) => [row.id, row.workflowName])).toEqual([
      [4, "CI"],
      [3, "Release"],
      [2, "Release"],
      [1, "CI"],
    ]);
  });
});

describe("runState", () => {
  it.each([
    ["completed", "failure", "failure"],
    ["completed", null, "completed"],
    ["in_progress", null, "in progress"],
    ["queued", null, "queued"],
  ])("%s with conclusion %s reads %s", (status, conclusion, shown) => {
    expect(runState(run(1, "", status, conclusion))).toBe(shown);
  });
});
