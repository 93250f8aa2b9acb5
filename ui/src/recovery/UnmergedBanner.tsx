import type { RepositoryView } from "../state/repository_view";
import { appStore } from "../state/app_store";
import { useSelected } from "../state/store";
import { discardAll, stagePaths } from "../working_tree/file_actions";

// Shown while paths are left unmerged with no merge, rebase, cherry-pick or
// revert running (a stash or a checkout that put changes back left them):
// there is nothing to continue or abort, and Git refuses checkout, stash and
// sync until the paths are resolved. It offers what works: resolve each in
// the conflict view, mark them resolved as they stand (Git refuses a file
// that still holds conflict markers), or discard every change.
export function UnmergedBanner({ view }: { view: RepositoryView }) {
  const repositoryState = useSelected(appStore, (app) => app.tabs.find((tab) => tab.path === view.path)?.repositoryState ?? "clean");
  // One text, so that a status read that lists the same paths draws nothing.
  const listed = useSelected(view.workingTree, (state) =>
    (state.entries ?? []).filter((entry) => entry.conflicted && !entry.ignored).map((entry) => entry.path).join("\0"),
  );
  const busy = useSelected(view.workingTree, (state) => state.busy !== null);
  if (repositoryState !== "conflict") return null;
  const paths = listed === "" ? [] : listed.split("\0");
  const open = (path: string) => {
    view.showWorkingTree();
    view.workingTree.chooseFile({ path, list: "conflicted" });
  };
  return (
    <div className="recovery-banner" role="region" aria-label="Unmerged paths">
      <div className="recovery-banner__head">
        <strong>
          {paths.length === 0 ? "Paths are" : paths.length === 1 ? "1 path is" : `${paths.length} paths are`} left in conflict.
        </strong>
        <span>
          No merge, rebase, cherry-pick or revert is running to continue or abort; checkout, stash and sync wait until they are
          resolved.
        </span>
        <span className="title-bar__spacer" />
        <button className="button button--small button--primary" disabled={paths.length === 0} onClick={() => open(paths[0])}>
          Resolve…
        </button>
        <button
          className="button button--small"
          disabled={busy || paths.length === 0}
          title="Stage the paths as they are now, marking their conflicts resolved"
          onClick={() => {
            view.showWorkingTree();
            void stagePaths(view.workingTree, paths);
          }}
        >
          Mark resolved
        </button>
        <button
          className="button button--small button--danger-text"
          disabled={busy}
          title="Put every file back as it is at HEAD and delete untracked files"
          onClick={() => void discardAll(view.workingTree)}
        >
          Discard all changes…
        </button>
      </div>
      <div className="recovery-banner__details">
        <ul className="recovery-banner__paths mono" aria-label="Conflicted paths">
          {paths.map((path) => (
            <li key={path}>
              <button className="link" title="Open its conflict view" onClick={() => open(path)}>
                {path}
              </button>
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}
