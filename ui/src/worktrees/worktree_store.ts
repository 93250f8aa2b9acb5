// The worktrees of one repository: Git's list, read again after every action
// of the repository and whenever its HEAD moves (an undo, a checkout
// elsewhere), and the actions on it — make one (opened as a tab),
// open one, remove one, drop the record of one whose folder is gone. Git's
// refusals are kept as its own words in `error` (or `createError` for the
// dialog) and the list is read again, since a refused run may have changed it.

import { errorText } from "../bridge/invoke";
import { worktreeCommands, type NewWorktree } from "../bridge/worktrees";
import { followActions } from "../plans/apply_answer";
import type { WorktreeSummary } from "../records";
import { appStore, closeTab, openRepository, removeRecent, showOpenedRepository } from "../state/app_store";
import { followRechecks } from "../state/recheck_signal";
import { Store } from "../state/store";
import { closeTerminal, terminalTabsStore } from "../terminals/terminal_tabs";

export interface WorktreeState {
  entries: WorktreeSummary[];
  loaded: boolean;
  error: string | null;
  // The dialog that makes a worktree is open, and what it was refused with.
  creating: boolean;
  createError: string | null;
  busy: boolean;
}

export type WorktreeAction = "open" | "remove" | "prune" | "copyPath";

const trimSlashes = (path: string) => path.replace(/\/+$/, "") || "/";
export const samePath = (a: string, b: string) => trimSlashes(a) === trimSlashes(b);

// What the user can do with one listed worktree from the tab at `viewPath`:
// a stale one has no folder to open or remove, only Git's record to prune;
// the main working tree and this tab's own are never removed from here; every
// worktree with a folder offers its path to copy.
export function worktreeActions(entry: WorktreeSummary, index: number, viewPath: string): WorktreeAction[] {
  if (entry.stale) return ["prune"];
  if (entry.bare) return [];
  const own = samePath(entry.path, viewPath);
  const actions: WorktreeAction[] = own ? [] : ["open"];
  if (index > 0 && !own) actions.push("remove");
  actions.push("copyPath");
  return actions;
}

// The folder a new worktree goes in by default: beside the repository, named
// after it and the branch ("app-feature-x" for app on feature/x).
export function suggestedWorktreeFolder(repositoryPath: string, branch: string): { parent: string; directoryName: string } {
  const path = trimSlashes(repositoryPath);
  const cut = path.lastIndexOf("/");
  const parent = cut <= 0 ? "/" : path.slice(0, cut);
  const name = path.slice(cut + 1);
  const suffix = branch.trim().replace(/[^A-Za-z0-9._-]+/g, "-").replace(/^-+|-+$/g, "");
  return { parent, directoryName: suffix === "" ? `${name}-worktree` : `${name}-${suffix}` };
}

export interface WorktreeForm {
  parent: string;
  directoryName: string;
  branch: string;
  remote: string;
  newBranch: string;
  makeNewBranch: boolean;
}

// The request the dialog's fields make: optional names left empty are absent.
export function worktreeRequest(form: WorktreeForm): NewWorktree {
  const remote = form.remote.trim();
  return {
    parent: form.parent,
    directoryName: form.directoryName,
    branch: form.branch,
    remote: remote === "" ? null : remote,
    newBranch: form.makeNewBranch ? form.newBranch : null,
  };
}

const within = (path: string, folder: string) => samePath(path, folder) || trimSlashes(path).startsWith(`${trimSlashes(folder)}/`);

// A worktree that is gone: its terminals end (their shells ran in its
// folder), its tab closes and the recent list drops it.
export async function forgetWorktree(path: string): Promise<void> {
  for (const tab of terminalTabsStore.get().tabs) {
    if (within(tab.cwd, path)) closeTerminal(tab.key);
  }
  const tab = appStore.get().tabs.find((candidate) => samePath(candidate.path, path));
  if (tab) closeTab(tab.path);
  const listed = appStore.get().recent.find((recent) => samePath(recent.path, path));
  if (listed) await removeRecent(listed.path);
}

export class WorktreeStore extends Store<WorktreeState> {
  private following = false;

  constructor(readonly path: string) {
    super({ entries: [], loaded: false, error: null, creating: false, createError: null, busy: false });
  }

  start(): void {
    if (!this.following) {
      this.following = true;
      followActions(this.path, () => void this.reload());
      // A linked worktree whose folder was deleted outside is marked stale
      // on the status poll and on Reload.
      followRechecks(this.path, () => {
        if (this.get().entries.length > 1) void this.reload();
      });
      // The list names the branch each worktree has checked out, this one's too.
      let head = this.headOfTab();
      appStore.subscribe(() => {
        const now = this.headOfTab();
        if (now === null || now === head) return;
        const moved = head !== null;
        head = now;
        if (moved) void this.reload();
      });
    }
    void this.reload();
  }

  // HEAD as this repository's tab shows it; null while it has no tab.
  private headOfTab(): string | null {
    const tab = appStore.get().tabs.find((candidate) => samePath(candidate.path, this.path));
    return tab === undefined ? null : JSON.stringify(tab.head);
  }

  async reload(): Promise<void> {
    try {
      this.set({ entries: await worktreeCommands.listWorktrees(this.path), loaded: true });
    } catch (reason) {
      this.set({ loaded: true, error: errorText(reason) });
    }
  }

  openDialog(open: boolean): void {
    this.set({ creating: open, createError: null });
  }

  // Makes the worktree and shows it as the current tab; the dialog stays
  // open with Git's refusal when it fails.
  async create(request: NewWorktree): Promise<boolean> {
    this.set({ busy: true, createError: null });
    try {
      const payload = await worktreeCommands.createWorktree(this.path, request);
      this.set({ busy: false, creating: false, error: null });
      await showOpenedRepository(payload);
      return true;
    } catch (reason) {
      this.set({ busy: false, createError: errorText(reason) });
      return false;
    } finally {
      void this.reload();
    }
  }

  async open(entry: WorktreeSummary): Promise<void> {
    await openRepository(entry.path);
  }

  // Removes the worktree; Git refuses one with local changes, and its words
  // are shown. What was open in it goes with it.
  remove(entry: WorktreeSummary): Promise<boolean> {
    return this.change(async () => {
      await worktreeCommands.removeWorktree(this.path, entry.path);
      await forgetWorktree(entry.path);
    });
  }

  prune(entry: WorktreeSummary): Promise<boolean> {
    return this.change(async () => {
      await worktreeCommands.pruneStaleWorktree(this.path, entry.path);
      await forgetWorktree(entry.path);
    });
  }

  private async change(run: () => Promise<unknown>): Promise<boolean> {
    this.set({ busy: true, error: null });
    try {
      await run();
      return true;
    } catch (reason) {
      this.set({ error: errorText(reason) });
      return false;
    } finally {
      this.set({ busy: false });
      await this.reload();
    }
  }
}

const stores = new Map<string, WorktreeStore>();

export function worktreeStore(path: string): WorktreeStore {
  let store = stores.get(path);
  if (!store) {
    store = new WorktreeStore(path);
    stores.set(path, store);
  }
  return store;
}
