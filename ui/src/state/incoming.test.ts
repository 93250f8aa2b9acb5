import { describe, expect, it } from "vitest";
import type { RepositoryReference } from "../records";
import { testReference } from "../testing/references";
import { hidingBranch, historyPins } from "./incoming";

const reference = (fullName: string, change: Partial<RepositoryReference> = {}): RepositoryReference =>
  testReference({
    fullName,
    displayName: fullName.replace(/^refs\/(heads|remotes|tags)\//, ""),
    kind: fullName.startsWith("refs/heads/") ? "branch" : fullName.startsWith("refs/remotes/") ? "remote" : "tag",
    local: fullName.startsWith("refs/heads/"),
    ...change,
  });

const references = [
  reference("refs/heads/main", { upstream: "origin/main", behind: 2 }),
  reference("refs/heads/feature/x", { upstream: "origin/feature/x" }),
  reference("refs/heads/dev"),
  reference("refs/remotes/origin/main"),
  reference("refs/remotes/origin/feature/x"),
  reference("refs/remotes/origin/dev"),
  reference("refs/remotes/upstream/topic"),
  reference("refs/tags/main"),
];

describe("remote branches in the history", () => {
  it.each([
    ["refs/remotes/origin/main", "main"],
    ["refs/remotes/origin/feature/x", "feature/x"],
    ["refs/remotes/origin/dev", "dev"],
    ["refs/remotes/upstream/topic", null],
    ["refs/heads/main", null],
    ["refs/tags/main", null],
  ])("%s is hidden by %j", (fullName, hiding) => {
    const found = references.find((candidate) => candidate.fullName === fullName);
    expect(found && hidingBranch(found, references)).toBe(hiding);
  });

  it("pins the user's branches and every upstream with incoming commits, once each", () => {
    expect(historyPins([], references)).toEqual(["origin/main"]);
    expect(historyPins(["dev", "origin/main"], references)).toEqual(["dev", "origin/main"]);
    expect(historyPins(["origin/dev"], references.slice(1))).toEqual(["origin/dev"]);
  });
});
