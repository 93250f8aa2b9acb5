import { useEffect } from "react";
import { appStore } from "../state/app_store";
import type { RepositoryView } from "../state/repository_view";
import { useSelected, useStore } from "../state/store";
import { stashStore } from "../stashes/stash_store";
import { LeftoverStashStore } from "./leftover_stash";

const stores = new Map<string, LeftoverStashStore>();

function leftoverStashStore(view: RepositoryView): LeftoverStashStore {
  let store = stores.get(view.path);
  if (!store) {
    store = new LeftoverStashStore(view.path, () => {
      void view.workingTree.refresh(true);
      void stashStore(view).reload();
    });
    stores.set(view.path, store);
  }
  return store;
}

// Says which local changes left in an auto-stash came back (or why they
// could not) once the repository is outside any Git operation.
export function LeftoverStashNotice({ view }: { view: RepositoryView }) {
  const store = leftoverStashStore(view);
  const state = useStore(store);
  const repositoryState = useSelected(appStore, (app) => app.tabs.find((tab) => tab.path === view.path)?.repositoryState ?? null);
  useEffect(() => {
    if (repositoryState !== null) void store.watch(repositoryState);
  }, [store, repositoryState]);
  if (state.restored === null && state.error === null) return null;
  return (
    <div className="notice" role="status" aria-label="Restored local changes">
      <pre className={state.error === null ? "notice__text" : "notice__text error-text"}>{state.error ?? state.restored}</pre>
      <button className="icon-button" title="Dismiss" onClick={() => store.dismiss()}>
        ×
      </button>
    </div>
  );
}
