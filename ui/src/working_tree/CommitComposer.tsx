import type { RepositoryState, WorkingTreeEntry } from "../records";
import { useStore } from "../state/store";
import { commitBlock, type ComposerStore } from "./composer_store";

// Title, description and the commit options; Ctrl+Enter commits. A failure
// (Git's or a hook's) is shown whole and what was typed stays. Commit is off,
// saying why, while Git could not commit.
export function CommitComposer({
  composer,
  entries,
  stagedCount,
  repositoryState,
}: {
  composer: ComposerStore;
  entries: readonly WorkingTreeEntry[] | null;
  stagedCount: number;
  repositoryState: RepositoryState | null;
}) {
  const state = useStore(composer);
  const block = commitBlock(state, entries, repositoryState);
  const commit = () => void composer.commit();
  const onKey = (event: React.KeyboardEvent) => {
    if (event.ctrlKey && event.key === "Enter") {
      event.preventDefault();
      commit();
    }
  };
  return (
    <form
      className="composer"
      aria-label="Commit"
      onSubmit={(event) => {
        event.preventDefault();
        commit();
      }}
    >
      <input
        className="composer__title"
        aria-label="Commit title"
        placeholder="Title"
        value={state.title}
        onChange={(event) => composer.set({ title: event.target.value })}
        onKeyDown={onKey}
      />
      <textarea
        className="composer__description"
        aria-label="Commit description"
        placeholder="Description"
        rows={3}
        value={state.description}
        onChange={(event) => composer.set({ description: event.target.value })}
        onKeyDown={onKey}
      />
      <div className="composer__options">
        <label title="Replace the commit at HEAD with the staged changes and this message">
          <input type="checkbox" checked={state.amend} onChange={(event) => void composer.setAmend(event.target.checked)} />
          Amend
        </label>
        <label title="Sign the commit with your configured key">
          <input type="checkbox" checked={state.sign} onChange={(event) => composer.set({ sign: event.target.checked })} />
          Sign
        </label>
        <label title="Run without the pre-commit and commit-msg hooks">
          <input
            type="checkbox"
            checked={state.skipHooks}
            onChange={(event) => composer.set({ skipHooks: event.target.checked })}
          />
          Skip hooks
        </label>
        <button
          type="submit"
          className="button button--primary composer__commit"
          disabled={block !== null}
          title={block ?? "Commit the staged changes (Ctrl+Enter)"}
        >
          {state.committing ? "Committing…" : state.amend ? "Amend commit" : `Commit${stagedCount > 0 ? ` ${stagedCount} staged` : ""}`}
        </button>
      </div>
      {state.error !== null && (
        <pre className="error-text composer__error" role="alert">
          {state.error}
        </pre>
      )}
      {state.error === null && state.committed !== null && (
        <p className="composer__done muted" role="status">
          Committed {state.committed.commit.slice(0, 7)}
        </p>
      )}
    </form>
  );
}
