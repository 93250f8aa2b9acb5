import { useEffect, useRef, useState } from "react";
import { focusRequests } from "../state/app_store";
import type { RepositoryView } from "../state/repository_view";
import { useStore } from "../state/store";

export function SearchBar({ view }: { view: RepositoryView }) {
  const search = useStore(view.search);
  const focus = useStore(focusRequests);
  const input = useRef<HTMLInputElement>(null);
  const first = useRef(focus.search);
  // The text and switch of the last search run, to tell "search" from "next".
  const [ran, setRan] = useState<string | null>(null);
  useEffect(() => {
    if (focus.search === first.current) return;
    input.current?.focus();
    input.current?.select();
  }, [focus.search]);

  const key = `${search.text}\u0000${search.includeBody}`;
  const run = () => {
    setRan(key);
    void view.runSearch();
  };
  const found = search.matches.length;
  return (
    <div className="search-bar" role="search">
      <input
        ref={input}
        className="search-bar__input"
        aria-label="Search commits"
        placeholder="Search commits (Ctrl+F)"
        title="Search subjects, authors and ids (Ctrl+F); Enter: next, Shift+Enter: previous"
        spellCheck={false}
        value={search.text}
        onChange={(event) => view.setSearch({ text: event.target.value })}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            if (ran !== key) run();
            else void view.stepSearch(!event.shiftKey);
          } else if (event.key === "Escape") {
            (event.target as HTMLInputElement).blur();
          }
        }}
      />
      <label className="search-bar__body" title="Also search the message body">
        <input
          type="checkbox"
          checked={search.includeBody}
          onChange={(event) => view.setSearch({ includeBody: event.target.checked })}
        />
        Body
      </label>
      <span className="search-bar__count" aria-live="polite">
        {search.running
          ? "Searching…"
          : ran === null || search.text.trim() === ""
            ? ""
            : found === 0
              ? "No matches"
              : `${search.current + 1} of ${found}${search.seeking ? " …" : ""}`}
      </span>
      <button
        className="icon-button"
        title="Previous match (Shift+Enter)"
        disabled={found === 0}
        onClick={() => void view.stepSearch(false)}
      >
        ↑
      </button>
      <button
        className="icon-button"
        title="Next match (Enter)"
        disabled={found === 0}
        onClick={() => void view.stepSearch(true)}
      >
        ↓
      </button>
      {search.error !== null && <span className="search-bar__error" role="alert">{search.error}</span>}
    </div>
  );
}
