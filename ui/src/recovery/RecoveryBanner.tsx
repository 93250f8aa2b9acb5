import { useEffect } from "react";
import type { RecoveryAction } from "../action_records";
import { appStore } from "../state/app_store";
import { confirmAction } from "../state/dialog_store";
import type { RepositoryView } from "../state/repository_view";
import { useSelected, useStore } from "../state/store";
import { RECOVERABLE, conflictsNow, recoveryActions, recoveryDetails, recoveryStore } from "./recovery_store";

const OPERATION: Record<string, string> = {
  merge: "A merge",
  rebase: "A rebase",
  cherryPick: "A cherry-pick",
  revert: "A revert",
  conflict: "An operation",
};

const LABEL: Record<RecoveryAction, string> = { continue: "Continue", skip: "Skip", abort: "Abort" };

// Shown while a merge, rebase, cherry-pick or revert is in progress: what is
// being applied, the paths still in conflict, and the ways out the state
// allows. It takes its place as soon as the repository's state says so, with
// the same height before and after its plan is read, so nothing below moves
// under the pointer.
export function RecoveryBanner({ view }: { view: RepositoryView }) {
  const store = recoveryStore(view);
  const state = useStore(store);
  const repositoryState = useSelected(appStore, (app) => app.tabs.find((tab) => tab.path === view.path)?.repositoryState ?? "clean");
  useEffect(() => store.watch(repositoryState), [store, repositoryState]);
  const entries = useSelected(view.workingTree, (tree) => tree.entries);
  const plan = state.plan;
  if (!RECOVERABLE.has(repositoryState) && plan === null) {
    return state.error === null ? null : (
      <div className="recovery-banner" role="region" aria-label="Operation in progress">
        <pre className="error-text selectable">{state.error}</pre>
      </div>
    );
  }
  const operation = OPERATION[plan?.state ?? repositoryState] ?? "An operation";
  const run = async (action: RecoveryAction, command: string | null) => {
    if (action === "abort") {
      const sure = await confirmAction(
        `Abort ${operation.replace(/^An? /, "").toLowerCase()}`,
        "Abort and return the repository to where it was before?",
        [command ?? "", "Conflict resolutions made so far are thrown away."],
        "Abort",
      );
      if (!sure) return;
    }
    await store.run(action);
  };
  const conflicted = plan === null ? [] : conflictsNow(plan, entries);
  const offered = plan === null ? [] : recoveryActions(plan, conflicted);
  return (
    <div className="recovery-banner" role="region" aria-label="Operation in progress" aria-busy={plan === null}>
      <div className="recovery-banner__head">
        <strong>{operation} is in progress.</strong>
        {plan === null ? (
          <span className="muted">Reading what it is applying…</span>
        ) : conflicted.length > 0 ? (
          <span>
            {conflicted.length === 1 ? "1 path is" : `${conflicted.length} paths are`} in conflict: resolve them in Uncommitted
            changes, then continue.
          </span>
        ) : (
          <span>No conflicts are left.</span>
        )}
        <span className="title-bar__spacer" />
        {plan !== null && (
          <details className="recovery-banner__more">
            <summary>Details</summary>
            <ul className="recovery-banner__facts selectable" aria-label="Recovery details">
              {recoveryDetails(plan).map((line) => (
                <li key={line}>{line}</li>
              ))}
            </ul>
          </details>
        )}
        {plan?.continueCommand != null && (
          <label className="recovery-banner__hooks" title="Run the continue without the repository's hooks">
            <input type="checkbox" checked={state.skipHooks} onChange={(event) => store.set({ skipHooks: event.target.checked })} />
            Skip hooks
          </label>
        )}
        {offered.map(({ action, command, enabled }) => (
          <button
            key={action}
            className={`button button--small${action === "continue" ? " button--primary" : action === "abort" ? " button--danger-text" : ""}`}
            disabled={!enabled || state.running !== null}
            title={command ?? undefined}
            onClick={() => void run(action, command)}
          >
            {state.running === action ? `${LABEL[action]}…` : LABEL[action]}
          </button>
        ))}
      </div>
      <div className="recovery-banner__details">
        {plan !== null && plan.commits.length > 0 && (
          <ul className="recovery-banner__commits" aria-label="Being applied">
            {plan.commits.map((commit) => (
              <li key={commit.id}>
                <button className="link mono" title="Show the commit" onClick={() => void showCommit(view, commit.id)}>
                  {commit.shortId}
                </button>{" "}
                {commit.subject} <span className="muted">— {commit.authorName}</span>
              </li>
            ))}
          </ul>
        )}
        {conflicted.length > 0 && (
          <ul className="recovery-banner__paths mono" aria-label="Conflicted paths">
            {conflicted.map((path) => (
              <li key={path}>
                <button className="link" title="Open Uncommitted changes" onClick={() => view.showWorkingTree()}>
                  {path}
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
      {/* Git's words stand in for a list of conflicts only once the plan shows none. */}
      {state.stopped !== null && plan !== null && conflicted.length === 0 && (
        <pre className="error-text selectable">{state.stopped}</pre>
      )}
      {state.error !== null && <pre className="error-text selectable">{state.error}</pre>}
    </div>
  );
}

function showCommit(view: RepositoryView, id: string) {
  view.pane.set({ mode: "commit" });
  view.review.showCommit(id);
}
