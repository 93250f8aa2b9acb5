import { useEffect, useMemo, useRef, useState } from "react";
import { referenceMenu } from "../branches/reference_menu";
import { menuOpeners, openContextMenu } from "../menus/context_menu";
import type { ReferenceKind, RepositoryReference, RepositorySummary } from "../records";
import { LostCommits } from "../recovery/LostCommits";
import { RemotesButton } from "../remotes/RemotesDialog";
import { fetchStore } from "../remotes/fetch_store";
import { appStore, focusRequests } from "../state/app_store";
import { StashList } from "../stashes/StashList";
import { sortedTags } from "../state/tag_order";
import { WorktreeList } from "../worktrees/WorktreeList";
import { filterSummary } from "../state/filter_summary";
import type { RepositoryView } from "../state/repository_view";
import { useSelected, useStore } from "../state/store";
import { checkoutReference as openCheckout } from "../branches/branch_flows";

function ReferenceFilter({ view }: { view: RepositoryView }) {
  const references = useStore(view.references);
  const focus = useStore(focusRequests);
  const input = useRef<HTMLInputElement>(null);
  const first = useRef(focus.filter);
  useEffect(() => {
    if (focus.filter === first.current) return;
    input.current?.focus();
    input.current?.select();
  }, [focus.filter]);
  const summary = filterSummary(references.response, references.filter);
  return (
    <div className="reference-filter">
      <input
        ref={input}
        className="reference-filter__input"
        aria-label="Reference filter"
        placeholder="Filter references (Ctrl+Shift+F)"
        title="Filter references and history (Ctrl+Shift+F): words, branch:, remote:, tag:, at:, ~focus, -exclude, /regex/"
        spellCheck={false}
        value={references.filter}
        onChange={(event) => view.setFilter(event.target.value)}
      />
      {(summary.chips.length > 0 || summary.count !== null) && (
        <div className={`reference-filter__terms${summary.pending ? " is-pending" : ""}`}>
          {summary.chips.map((chip, index) => (
            <span key={index} className={`chip chip--${chip.tone}`} title={chip.title}>
              {chip.text}
            </span>
          ))}
          {summary.count !== null && <span className="reference-filter__count">{summary.count}</span>}
        </div>
      )}
      {summary.diagnostics.length > 0 && (
        <ul className="reference-filter__diagnostics" aria-label="Filter problems">
          {summary.diagnostics.map((diagnostic, index) => (
            <li key={index}>
              <code>{diagnostic.token}</code> {diagnostic.message}
            </li>
          ))}
        </ul>
      )}
      {references.error !== null && <pre className="error-text">{references.error}</pre>}
    </div>
  );
}

const SECTIONS: { kind: ReferenceKind; title: string }[] = [
  { kind: "branch", title: "Branches" },
  { kind: "remote", title: "Remotes" },
  { kind: "tag", title: "Tags" },
];

function ReferenceRow({
  reference,
  view,
  pinned,
  current,
  summary,
  localBranches,
}: {
  reference: RepositoryReference;
  view: RepositoryView;
  pinned: boolean;
  current: boolean;
  summary: RepositorySummary | null;
  localBranches: string[];
}) {
  const menu = (x: number, y: number) => {
    if (summary) openContextMenu(x, y, reference.displayName, referenceMenu(view, reference, summary, localBranches));
  };
  return (
    <li className={`reference${current ? " reference--current" : ""}`} data-reference={reference.fullName}>
      <button
        className="reference__name"
        title={`${reference.fullName}\nShow in the history; right-click or Shift+F10 for actions`}
        onClick={() => void view.showReference(reference)}
        onDoubleClick={() => {
          if (reference.kind === "branch" && !current && summary) openCheckout(view, reference, summary);
        }}
        {...menuOpeners(menu)}
      >
        {current && <span className="reference__head" aria-label="checked out">●</span>}
        <span className="reference__text">{reference.displayName}</span>
        {reference.upstream !== null && (reference.ahead > 0 || reference.behind > 0) && (
          <span
            className="reference__sync"
            title={
              reference.behind > 0
                ? `against ${reference.upstream}; its ${reference.behind} commits that ${reference.displayName} lacks are shown in the history`
                : `against ${reference.upstream}`
            }
          >
            {reference.ahead > 0 && `↑${reference.ahead}`}
            {reference.behind > 0 && `↓${reference.behind}`}
          </span>
        )}
      </button>
      {(reference.kind === "branch" || (reference.kind === "remote" && pinned)) && (
        <button
          className={`pin${pinned ? " pin--on" : ""}`}
          aria-pressed={pinned}
          title={
            reference.kind === "remote"
              ? "Unpin: hide it again behind the local branch of its name"
              : pinned
                ? "Unpin: no longer keep in focused history"
                : "Pin: keep in focused history"
          }
          onClick={() => view.togglePinned(reference.displayName)}
        >
          {pinned ? "★" : "☆"}
        </button>
      )}
    </li>
  );
}

export function Sidebar({ view }: { view: RepositoryView }) {
  const references = useStore(view.references);
  const [collapsed, setCollapsed] = useState<Record<string, boolean>>({});
  const summary = useSelected(appStore, (app) => app.tabs.find((tab) => tab.path === view.path) ?? null);
  // The checked-out branch as the repository's summary has it: every action,
  // Undo and Redo included, and every status answer bring it, whether or not
  // the history has been read again yet.
  const currentBranch = summary?.head.kind === "branch" ? summary.head.name : null;
  const list = references.response?.references ?? [];
  const localBranches = references.response?.localBranchNames ?? [];
  const response = references.response;
  const tags = useMemo(() => sortedTags((response?.references ?? []).filter((reference) => reference.kind === "tag")), [response]);
  return (
    <aside className="sidebar" aria-label="References">
      <ReferenceFilter view={view} />
      <div className="sidebar__sections">
        {references.loading && references.response === null && <p className="muted pad">Loading references…</p>}
        {SECTIONS.map((section) => {
          const members = section.kind === "tag" ? tags : list.filter((reference) => reference.kind === section.kind);
          const closed = collapsed[section.kind] ?? false;
          return (
            <section key={section.kind} className="reference-section" aria-label={section.title}>
              <button
                className="reference-section__head"
                aria-expanded={!closed}
                onClick={() => setCollapsed({ ...collapsed, [section.kind]: !closed })}
              >
                <span>{closed ? "▸" : "▾"}</span>
                <span>{section.title}</span>
                <span className="reference-section__count">{members.length}</span>
              </button>
              {section.kind === "remote" && summary && <RemotesButton view={view} summary={summary} />}
              {section.kind === "tag" && summary !== null && summary.remotes.length > 0 && (
                <button
                  className="button button--tiny reference-section__tool"
                  title="Fetch every tag of every remote; tags that changed there are listed for you to replace"
                  onClick={() => void fetchStore(view).fetch(false, "all")}
                >
                  Fetch all tags
                </button>
              )}
              {!closed && (
                <ul className="reference-list">
                  {members.map((reference) => (
                    <ReferenceRow
                      key={reference.fullName}
                      reference={reference}
                      view={view}
                      pinned={references.pinned.includes(reference.displayName)}
                      current={reference.kind === "branch" && reference.displayName === currentBranch}
                      summary={summary}
                      localBranches={localBranches}
                    />
                  ))}
                </ul>
              )}
            </section>
          );
        })}
        <StashList view={view} />
        <WorktreeList
          path={view.path}
          localBranches={localBranches}
          remotes={summary?.remotes.map((remote) => remote.name) ?? []}
        />
        <LostCommits view={view} />
      </div>
    </aside>
  );
}
