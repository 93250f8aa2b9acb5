import { describe, expect, it } from "vitest";
import type { GitOperationLogEntry } from "../records";
import { entryState } from "./console_store";

const entry = (change: Partial<GitOperationLogEntry>): GitOperationLogEntry => ({
  id: 1,
  repositoryPath: "/r",
  command: "git fetch --progress --all",
  succeeded: false,
  output: "",
  finishedAt: 0,
  automatic: false,
  completed: true,
  ...change,
});

describe("the console's label of a run", () => {
  it.each([
    [{ completed: false }, "running"],
    [{ succeeded: true }, "done"],
    [{ output: "Git operation cancelled.\nremote: Counting objects" }, "cancelled"],
    [{ output: "Automatic Git operation timed out after 5 minutes." }, "failed"],
    [{ output: "fatal: Git operation cancelled." }, "failed"],
  ])("%j is %s", (change, text) => {
    expect(entryState(entry(change)).text).toBe(text);
  });
});
