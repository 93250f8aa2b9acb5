import type { RepositorySummary, UnreadableRepository } from "../records";
import { activateTab, closeTab, showWelcome } from "../state/app_store";
import { dropView } from "../state/repository_view";
import { isLinkedWorktree, tabGroups } from "../state/tab_groups";

function Tab({ tab, active, nested }: { tab: RepositorySummary; active: boolean; nested: boolean }) {
  const branch = tab.head.kind === "detached" ? tab.head.commit.slice(0, 7) : tab.head.name;
  return (
    <div className={`tab${active ? " tab--active" : ""}${nested ? " tab--worktree" : ""}`}>
      <button
        className="tab__open"
        role="tab"
        aria-selected={active}
        title={`${tab.path}${isLinkedWorktree(tab) ? " (worktree)" : ""}`}
        onClick={() => activateTab(tab.path)}
      >
        <span className="tab__name">{tab.name}</span>
        <span className="tab__branch">{branch}</span>
      </button>
      <button
        className="tab__close"
        title={`Close ${tab.name}`}
        onClick={() => {
          closeTab(tab.path);
          dropView(tab.path);
        }}
      >
        ×
      </button>
    </div>
  );
}

// A saved tab whose repository could not be read: it says so in place of a branch.
function UnreadableTab({ entry, active }: { entry: UnreadableRepository; active: boolean }) {
  return (
    <div className={`tab tab--unreadable${active ? " tab--active" : ""}`}>
      <button
        className="tab__open"
        role="tab"
        aria-selected={active}
        title={`${entry.path}: ${entry.reason}`}
        onClick={() => activateTab(entry.path)}
      >
        <span className="tab__name">{entry.name}</span>
        <span className="tab__branch">not read</span>
      </button>
      <button className="tab__close" title={`Close ${entry.name}`} onClick={() => closeTab(entry.path)}>
        ×
      </button>
    </div>
  );
}

export function RepositoryTabs({
  tabs,
  unreadable,
  activePath,
}: {
  tabs: RepositorySummary[];
  unreadable: UnreadableRepository[];
  activePath: string | null;
}) {
  return (
    <nav className="tabs" role="tablist" aria-label="Repositories">
      {tabGroups(tabs).map((group) => (
        <div className="tab-group" key={group.key}>
          {group.tabs.map((tab, index) => (
            <Tab key={tab.path} tab={tab} active={tab.path === activePath} nested={index > 0} />
          ))}
        </div>
      ))}
      {unreadable.map((entry) => (
        <div className="tab-group" key={entry.path}>
          <UnreadableTab entry={entry} active={entry.path === activePath} />
        </div>
      ))}
      <button className="tab__add" title="Open, initialise or clone a repository" onClick={() => showWelcome(true)}>
        +
      </button>
    </nav>
  );
}
