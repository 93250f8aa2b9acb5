// The repository's file list (sorted by path bytes) as rows of a folder tree:
// folders come from the "/" separators, and a collapsed folder hides its rows.

import type { RepositoryFileEntry, RepositoryFileState } from "../records";

export interface FileTreeRow {
  path: string;
  name: string;
  depth: number;
  folder: boolean;
  // A file's state; absent for folders.
  state: RepositoryFileState | null;
}

export function fileTreeRows(
  entries: readonly RepositoryFileEntry[],
  collapsed: ReadonlySet<string>,
): FileTreeRow[] {
  const rows: FileTreeRow[] = [];
  const shownFolders = new Set<string>();
  for (const entry of entries) {
    const parts = entry.path.split("/");
    let hidden = false;
    for (let depth = 0; depth < parts.length - 1 && !hidden; depth += 1) {
      const folder = parts.slice(0, depth + 1).join("/");
      if (!shownFolders.has(folder)) {
        shownFolders.add(folder);
        rows.push({ path: folder, name: parts[depth], depth, folder: true, state: null });
      }
      if (collapsed.has(folder)) hidden = true;
    }
    if (!hidden) {
      rows.push({
        path: entry.path,
        name: parts[parts.length - 1],
        depth: parts.length - 1,
        folder: false,
        state: entry.state,
      });
    }
  }
  return rows;
}

// The folder an entry path lies in ("" for the worktree root).
export function parentFolder(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash < 0 ? "" : path.slice(0, slash);
}

export const joinPath = (folder: string, name: string): string => (folder === "" ? name : `${folder}/${name}`);
