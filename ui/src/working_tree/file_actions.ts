// Actions on whole files and folders of the working tree. Discarding asks
// first and names exactly what will be lost.

import { workingTreeCommands } from "../bridge/working_tree";
import { worktreeCommands } from "../bridge/worktrees";
import type { WorkingTreeEntry } from "../records";
import { askText, confirmAction } from "../state/dialog_store";
import { joinPath } from "./file_tree";
import type { WorkingTreeStore } from "./working_tree_store";

const pathArguments = (store: WorkingTreeStore, paths: string[]) =>
  paths.map((path) => store.pathArgument(path));

export const stagePaths = (store: WorkingTreeStore, paths: string[]) =>
  store.run("Staging", () => workingTreeCommands.stageWorkingTreePaths(store.path, pathArguments(store, paths)), { undoable: true });

export const stageAll = (store: WorkingTreeStore) =>
  store.run("Staging everything", () => workingTreeCommands.stageAllWorkingTreeChanges(store.path), {
    undoable: true,
  });

export const unstagePaths = (store: WorkingTreeStore, paths: string[]) =>
  store.run("Unstaging", () => workingTreeCommands.unstageWorkingTreePaths(store.path, pathArguments(store, paths)), { undoable: true });

export const untrackPaths = (store: WorkingTreeStore, paths: string[]) =>
  store.run("Untracking", () => workingTreeCommands.untrackWorkingTreePaths(store.path, pathArguments(store, paths)), { undoable: true });

export const addToGitignore = (store: WorkingTreeStore, path: string) =>
  store.run("Adding to .gitignore", () => workingTreeCommands.addWorkingTreePathToGitignore(store.path, store.pathArgument(path)));

// The merge tool keeps this repository's queue until it is closed.
export const openMergeTool = (store: WorkingTreeStore, path: string) =>
  store.run("Waiting for the merge tool", () => worktreeCommands.openMergeTool(store.path, store.pathArgument(path)));

export const moveChangesTo = (store: WorkingTreeStore, destination: string) =>
  store.run(`Moving changes to ${destination}`, () => worktreeCommands.moveWorktreeChanges(store.path, destination));

// What discarding a file throws away, in the words of the confirmation.
export function discardDescription(entry: WorkingTreeEntry): string {
  if (entry.untracked) return `The untracked file ${entry.path} will be deleted.`;
  return entry.staged
    ? `The unstaged changes of ${entry.path} will be lost; its staged changes stay.`
    : `The changes of ${entry.path} will be lost.`;
}

export async function discardFile(store: WorkingTreeStore, entry: WorkingTreeEntry) {
  const confirmed = await confirmAction(
    "Discard changes",
    discardDescription(entry),
    [],
    entry.untracked ? "Delete file" : "Discard changes",
  );
  if (!confirmed) return false;
  return store.run("Discarding", () => workingTreeCommands.discardWorkingTreePath(store.path, store.pathArgument(entry.path)), { undoable: true });
}

export async function discardAll(store: WorkingTreeStore) {
  const entries = (store.get().entries ?? []).filter((entry) => !entry.ignored);
  const conflicted = entries.filter((entry) => entry.conflicted).map((entry) => entry.path);
  const untracked = entries.filter((entry) => entry.untracked).map((entry) => entry.path);
  const tracked = entries.filter((entry) => !entry.untracked && !entry.conflicted).map((entry) => entry.path);
  const details = [
    ...conflicted.map((path) => `${path}: in conflict, put back as it is at HEAD`),
    ...tracked.map((path) => `${path}: staged and unstaged changes`),
    ...untracked.map((path) => `${path}: untracked file, deleted`),
  ];
  const confirmed = await confirmAction(
    "Discard all changes",
    "Every staged and unstaged change is lost and every untracked file is deleted. Ignored files stay.",
    details,
    "Discard everything",
  );
  if (!confirmed) return false;
  return store.run("Discarding everything", () => workingTreeCommands.discardAllWorkingTreeChanges(store.path), {
    undoable: true,
  });
}

// Discarding hunks and lines cannot be undone either; `lines` are the diff
// lines whose change is thrown away, `note` says what else happens.
export function confirmDiscardOf(what: string, filePath: string, lines: string[], note = ""): Promise<boolean> {
  const message = `The ${what} of ${filePath} will be lost${note === "" ? "" : ` (${note})`}:`;
  return confirmAction("Discard changes", message, lines, "Discard");
}

// Entry operations of the file tree; `folder` is where a new entry goes.

export async function createFile(store: WorkingTreeStore, folder: string) {
  const name = await askText("New file", `File name in ${folder || "the worktree root"}`, "", "Create");
  if (!name) return false;
  return store.run("Creating file", () => workingTreeCommands.createWorktreeFile(store.path, joinPath(folder, name)));
}

export async function createFolder(store: WorkingTreeStore, folder: string) {
  const name = await askText("New folder", `Folder name in ${folder || "the worktree root"}`, "", "Create");
  if (!name) return false;
  return store.run("Creating folder", () =>
    workingTreeCommands.createWorktreeDirectory(store.path, joinPath(folder, name)),
  );
}

export async function renameEntry(store: WorkingTreeStore, path: string) {
  const next = await askText("Rename or move", `New path for ${path}`, path, "Rename");
  if (next === null || next === path) return false;
  return store.run("Renaming", () => workingTreeCommands.renameWorktreeEntry(store.path, path, next));
}

export async function deleteEntry(store: WorkingTreeStore, path: string, isDirectory: boolean) {
  const confirmed = await confirmAction(
    isDirectory ? "Delete folder" : "Delete file",
    isDirectory
      ? `The empty folder ${path} will be deleted.`
      : `The file ${path} will be deleted; whatever of it is not committed is lost.`,
    [],
    "Delete",
  );
  if (!confirmed) return false;
  return store.run("Deleting", () => workingTreeCommands.deleteWorktreeEntry(store.path, path, isDirectory));
}
