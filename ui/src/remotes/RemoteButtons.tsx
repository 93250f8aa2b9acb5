import { useEffect } from "react";
import { review } from "../plans/apply_answer";
import { pullAction, pushAction } from "../plans/remote_plans";
import type { RepositorySummary } from "../records";
import { appStore, showConsole } from "../state/app_store";
import { repositoryView, type RepositoryView } from "../state/repository_view";
import { useStore } from "../state/store";
import { fetchStore } from "./fetch_store";

export const SHORTCUTS = { fetch: "Ctrl+Alt+F", pull: "Ctrl+Shift+↓", push: "Ctrl+Shift+↑" } as const;

// A pull plans from what the remote has now: its remotes are fetched first,
// and that fetch may already have moved the branch.
export function pull(view: RepositoryView) {
  showConsole();
  const store = fetchStore(view);
  return review(view, pullAction(view.path, () => store.fetch(false), () => store.fastForwarded));
}

export function push(view: RepositoryView) {
  showConsole();
  return review(view, pushAction(view.path, () => fetchStore(view).fetch(false)));
}

// Fetch, pull and push of the repository in the title bar.
export function RemoteButtons({ repository }: { repository: RepositorySummary }) {
  if (repository.isBare) return null;
  return <Buttons view={repositoryView(repository)} repository={repository} />;
}

function Buttons({ view, repository }: { view: RepositoryView; repository: RepositorySummary }) {
  const store = fetchStore(view);
  const state = useStore(store);
  useEffect(
    () =>
      store.startAutomatic(() => (appStore.get().tabs.find((tab) => tab.path === view.path)?.remotes.length ?? 0) > 0),
    [store, view],
  );
  const noRemote = repository.remotes.length === 0;
  const onBranch = repository.head.kind === "branch";
  const fetchTitle =
    state.lastAutomaticError !== null
      ? `Fetch all remotes (${SHORTCUTS.fetch})\nThe last automatic fetch failed:\n${state.lastAutomaticError}`
      : `Fetch all remotes (${SHORTCUTS.fetch}); also runs on its own every few minutes`;
  return (
    <span className="remote-buttons">
      <button
        className={`button button--small${state.lastAutomaticError !== null ? " button--warning" : ""}`}
        disabled={noRemote || state.running !== null}
        title={noRemote ? "Add a remote first" : fetchTitle}
        onClick={() => void store.fetch(false)}
      >
        {state.running !== null ? "Fetching…" : "Fetch"}
      </button>
      {state.cancelled && state.running === null && (
        <span className="muted small" role="status">
          Fetch cancelled
        </span>
      )}
      <button
        className="button button--small"
        disabled={noRemote || !onBranch}
        title={`Pull the checked-out branch from its upstream (${SHORTCUTS.pull})`}
        onClick={() => void pull(view)}
      >
        Pull
      </button>
      <button
        className="button button--small"
        disabled={noRemote || !onBranch}
        title={`Push the checked-out branch (${SHORTCUTS.push})`}
        onClick={() => void push(view)}
      >
        Push
      </button>
    </span>
  );
}
