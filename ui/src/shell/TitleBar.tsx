import { ideCommands, shell } from "../bridge/desktop";
import type { RepositorySummary } from "../records";
import { act, showSettings, toggleConsole } from "../state/app_store";
import { configuredIde } from "../state/settings_store";
import { useSelected } from "../state/store";
import { waitingStore } from "../state/waiting_store";
import { RowMenu } from "../working_tree/RowMenu";
import { RemoteButtons } from "../remotes/RemoteButtons";

const STATE_NAMES: Record<string, string> = {
  conflict: "Conflicts",
  merge: "Merging",
  rebase: "Rebasing",
  cherryPick: "Cherry-picking",
  revert: "Reverting",
  bisect: "Bisecting",
};

function headLabel(repository: RepositorySummary): string {
  const head = repository.head;
  switch (head.kind) {
    case "branch":
      return head.name;
    case "unborn":
      return `${head.name} (no commits yet)`;
    case "detached":
      return `detached at ${head.commit.slice(0, 7)}`;
  }
}

export function TitleBar({
  repository,
  consoleOpen,
}: {
  repository: RepositorySummary | null;
  consoleOpen: boolean;
}) {
  const waiting = useSelected(waitingStore, (state) => (repository === null ? null : (state.said[repository.path] ?? null)));
  return (
    <header className="title-bar">
      {repository ? (
        <>
          <span className="title-bar__name" title={repository.path}>
            {repository.name}
          </span>
          <span className="title-bar__separator">·</span>
          <span className="title-bar__branch">{headLabel(repository)}</span>
          {repository.repositoryState !== "clean" && (
            <span className="badge badge--state">
              {STATE_NAMES[repository.repositoryState] ?? repository.repositoryState}
            </span>
          )}
          {waiting !== null && (
            <span className="title-bar__waiting" role="status">
              {waiting}
            </span>
          )}
        </>
      ) : (
        <span className="title-bar__name">Quorvanta</span>
      )}
      <span className="title-bar__spacer" />
      {repository && <RemoteButtons repository={repository} />}
      {repository && !repository.isBare && (
        <button
          className="button button--small"
          title="Open the working tree in the chosen editor or IDE"
          onClick={() =>
            void act(() => ideCommands.openRepositoryInIde(repository.path, configuredIde() ?? ""))
          }
        >
          Open in IDE
        </button>
      )}
      <button
        className={`button button--small${consoleOpen ? " button--on" : ""}`}
        aria-pressed={consoleOpen}
        title="Git operation log"
        onClick={toggleConsole}
      >
        Console
      </button>
      <button className="button button--small" title="Settings" onClick={() => showSettings(true)}>
        Settings
      </button>
      <RowMenu
        label="Application menu"
        items={[
          // Handled like a native menu item: the window sends the menu's event back.
          { label: "Focus the reference filter (Ctrl+Shift+F)", run: () => void act(() => shell.menu("focus-reference-filter")) },
          { label: "Worktrees", run: () => void act(() => shell.menu("open-worktrees")) },
          { label: "Show the repository folder", run: () => void act(() => shell.menu("open-repository-folder")) },
          { label: "Open the repository in the editor", run: () => void act(() => shell.menu("open-repository-in-ide")) },
          { label: "Minimise the window", run: () => void act(() => shell.menu("minimize-window")) },
          { label: "Check for updates…", run: () => void act(() => shell.menu("check-for-updates")) },
          { label: "About Quorvanta", run: () => void act(() => shell.menu("show-about")) },
        ]}
      />
    </header>
  );
}
