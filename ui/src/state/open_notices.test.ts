import { beforeEach, describe, expect, it, vi } from "vitest";
import type { OpenRepositoryPayload, RepositorySummary } from "../records";

const openRepositoryCommand = vi.fn();
vi.mock("../bridge/repositories", () => ({
  repositoryCommands: {
    openRepository: openRepositoryCommand,
    saveRepositorySession: vi.fn(async () => null),
  },
}));

const { appStore, noticeOf, openRepository } = await import("./app_store");

const payload = (notices?: string[]): OpenRepositoryPayload => ({
  contractVersion: 1,
  currentRepository: { path: "/w/app", name: "app" } as RepositorySummary,
  recentRepositories: [],
  ...(notices === undefined ? {} : { notices }),
});

describe("opening a repository", () => {
  beforeEach(() => appStore.set({ tabs: [], activePath: null, notices: {} }));

  it("says what its own configuration reaches outside it, as a note", async () => {
    const worktree = "This repository's own configuration sets core.worktree to /w/other, inside the repository /w/other";
    openRepositoryCommand.mockResolvedValueOnce(payload([worktree]));
    await openRepository("/w/app");
    expect(appStore.get().activePath).toBe("/w/app");
    expect(noticeOf(appStore.get(), "/w/app")).toEqual({ text: worktree, kind: "note", stash: null });
  });

  it("says nothing when there is nothing to say", async () => {
    openRepositoryCommand.mockResolvedValueOnce(payload());
    await openRepository("/w/app");
    expect(noticeOf(appStore.get(), "/w/app")).toBeNull();
  });
});
