// @vitest-environment jsdom
// The sidebar marks the checked-out branch as the repository's summary has
// it, even while the history still holds the page read before HEAD moved (a
// Redo that checked a branch out again, say).
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, expect, it } from "vitest";
import type { RepositorySummary } from "../records";
import { appStore } from "../state/app_store";
import { RepositoryView } from "../state/repository_view";
import { useFakeChannel } from "../testing/fake_channel";
import { testReference } from "../testing/references";
import { Sidebar } from "./Sidebar";

useFakeChannel();
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let unmount = () => {};
afterEach(() => {
  unmount();
  document.body.innerHTML = "";
});

const summaryOn = (branch: string) =>
  ({ path: "/r", name: "r", head: { kind: "branch", name: branch, commit: "c" }, repositoryState: "clean", remotes: [], isBare: false }) as unknown as RepositorySummary;

it("marks the branch HEAD is on now, not the one of the history's last page", async () => {
  const view = new RepositoryView(summaryOn("main"));
  view.history.set({ repository: summaryOn("main") } as never);
  view.references.set({
    response: {
      contractVersion: 1,
      query: "",
      totalReferences: 2,
      matchedReferences: 2,
      localBranchNames: ["main", "hotfix"],
      references: [
        testReference({ kind: "branch", fullName: "refs/heads/main", displayName: "main", local: true }),
        testReference({ kind: "branch", fullName: "refs/heads/hotfix", displayName: "hotfix", local: true }),
      ],
      parsedTerms: [],
      diagnostics: [],
    },
  });
  appStore.set({ tabs: [summaryOn("hotfix")], activePath: "/r" });
  const container = document.body.appendChild(document.createElement("div"));
  const root = createRoot(container);
  await act(async () => root.render(<Sidebar view={view} />));
  unmount = () => act(() => root.unmount());
  const current = [...container.querySelectorAll("li.reference--current[data-reference]")].map((item) => item.getAttribute("data-reference"));
  expect(current).toEqual(["refs/heads/hotfix"]);
});
