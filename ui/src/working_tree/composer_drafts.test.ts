// @vitest-environment jsdom
// A half-typed commit message outlives a restart of the page: a composer made
// afresh for the repository (as the restarted page makes it) finds it again.
import { afterEach, expect, it, vi } from "vitest";
import type { WorkingTreeEntry } from "../records";
import { testEntry as entry } from "../testing/working_tree_entries";
import { useFakeChannel } from "../testing/fake_channel";
import { anyDraftKept } from "./composer_drafts";
import { ComposerStore } from "./composer_store";
import { WorkingTreeStore } from "./working_tree_store";

useFakeChannel();
afterEach(() => sessionStorage.clear());

const composerFor = (path: string, entries: WorkingTreeEntry[] = [entry("a.txt", { indexStatus: "M", staged: true, unstaged: false })]) => {
  const tree = new WorkingTreeStore(path, { summary: vi.fn(), changed: vi.fn(), recorded: vi.fn() });
  tree.set({ entries });
  return new ComposerStore(tree);
};

it("keeps the title, description and amend choice of each repository for the next page", () => {
  const before = composerFor("/a");
  before.set({ title: "Fix the pars", description: "It read one\nbyte", amend: true });
  composerFor("/b").set({ title: "Other" });
  expect(anyDraftKept()).toBe(true);

  const after = composerFor("/a");
  expect(after.get()).toMatchObject({ title: "Fix the pars", description: "It read one\nbyte", amend: true });
  expect(composerFor("/b").get().title).toBe("Other");
  expect(composerFor("/c").get()).toMatchObject({ title: "", description: "", amend: false });
});

it("keeps nothing once the composer is empty again", () => {
  const composer = composerFor("/a");
  composer.set({ title: "Draft" });
  composer.set({ title: "" });
  expect(anyDraftKept()).toBe(false);
  expect(composerFor("/a").get().title).toBe("");
});
