import { useStore } from "../state/store";
import type { ComposerStore } from "./composer_store";

// Title, description and the commit options; Ctrl+Enter commits. A failure
// (Git's or a hook's) is shown whole and what was typed stays.
export function CommitComposer({ composer, stagedCount }: { composer: ComposerStore; stagedCount: number }) {
  const state = useStore(composer);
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
          disabled={!composer.canCommit()}
          title="Commit the staged changes (Ctrl+Enter)"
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
