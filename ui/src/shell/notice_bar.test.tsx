// @vitest-environment jsdom
// A repository's notice shows under its own tab only, whichever tab is shown
// when its action ends.
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, expect, it } from "vitest";
import { applyAnswer } from "../plans/apply_answer";
import type { RepositorySummary } from "../records";
import { appStore, showNotice } from "../state/app_store";
import type { RepositoryView } from "../state/repository_view";
import { NoticeBar } from "./NoticeBar";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let unmount = () => {};
beforeEach(() => appStore.set({ notices: {}, activePath: "/b", tabs: [] }));
afterEach(() => {
  unmount();
  document.body.innerHTML = "";
});

async function barText(path: string | null): Promise<string> {
  const container = document.body.appendChild(document.createElement("div"));
  const root = createRoot(container);
  await act(async () => root.render(<NoticeBar path={path} />));
  unmount = () => act(() => root.unmount());
  const text = container.textContent ?? "";
  unmount();
  return text;
}

const viewOf = (path: string) =>
  ({
    path,
    checkForChanges: async () => {},
    workingTree: { refresh: async () => {}, get: () => ({ entries: [] }) },
    undo: { refresh: async () => {}, clearNote: () => {} },
    showWorkingTree: () => {},
  }) as unknown as RepositoryView;

it("shows an action's words under the tab of its repository, not under the tab shown when it ended", async () => {
  // The user acted in /a, then switched to /b before the answer came.
  applyAnswer(viewOf("/a"), { repository: { path: "/a", head: { kind: "branch", name: "main" } } as RepositorySummary }, "local", "Pulled 2 commits (fast-forward).");
  expect(await barText("/b")).not.toContain("Pulled");
  expect(await barText("/a")).toContain("Pulled 2 commits (fast-forward).");
});

it("keeps each repository's notice, and shows one that belongs to none under every tab without its own", async () => {
  showNotice("Stashed 2 files as stash@{0}", null, "note", "/a");
  showNotice("A newer build is ready.", null, "note", "");
  expect(await barText("/a")).toContain("Stashed 2 files");
  expect(await barText("/b")).toContain("A newer build is ready.");
  // Dismissed under /a: only /a's goes.
  await act(async () => showNotice(null, null, "note", "/a"));
  expect(await barText("/a")).toContain("A newer build is ready.");
});
