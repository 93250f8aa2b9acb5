// Stashes: the list, creating, applying, popping, dropping and renaming one,
// and a stash's files and patches.

import { invoke, invokeGeneration, invokeShared } from "./invoke";
import type { StashEntry } from "../action_records";
import type { CommitDetailsPayload, CommitFilePatchPayload } from "../records";
import { patchFileArguments, type PatchFile, type PatchOptions } from "./history";

// What a new stash takes: everything (untracked files too), only the staged
// changes, or only the unstaged ones (keeping the index).
export type StashKind = "all" | "staged" | "unstaged";
const STASH_CREATION: Record<StashKind, string> = {
  all: "create_stash",
  staged: "create_staged_stash",
  unstaged: "create_unstaged_stash",
};

export const stashCommands = {
  // Several views ask for the list at once when a repository opens: they share one read.
  listStashes: (path: string) => invokeShared<StashEntry[]>("list_stashes", { path }),
  createStash: (path: string, kind: StashKind, message: string) =>
    invoke<StashEntry[]>(STASH_CREATION[kind], { path, message }),
  applyStash: (path: string, stash: StashEntry) =>
    invoke<StashEntry[]>("apply_stash", { path, reference: stash.reference, expectedCommit: stash.commit }),
  popStash: (path: string, stash: StashEntry) =>
    invoke<StashEntry[]>("pop_stash", { path, reference: stash.reference, expectedCommit: stash.commit }),
  dropStash: (path: string, stash: StashEntry) =>
    invoke<StashEntry[]>("delete_stash", { path, reference: stash.reference, expectedCommit: stash.commit }),
  renameStash: (path: string, stash: StashEntry, message: string) =>
    invoke<StashEntry[]>("rename_stash", {
      path,
      reference: stash.reference,
      expectedCommit: stash.commit,
      message,
    }),
  queryStashDetails: (slot: string, path: string, stash: Pick<StashEntry, "reference" | "commit">) =>
    invokeGeneration<CommitDetailsPayload>(slot, "query_stash_details", {
      path,
      reference: stash.reference,
      expectedCommit: stash.commit,
    }),
  queryStashFilePatch: (
    slot: string,
    path: string,
    stash: Pick<StashEntry, "reference" | "commit">,
    file: PatchFile,
    options: PatchOptions,
  ) =>
    invokeGeneration<CommitFilePatchPayload>(slot, "query_stash_file_patch", {
      path,
      reference: stash.reference,
      expectedCommit: stash.commit,
      ...patchFileArguments(file),
      whitespace: options.whitespace,
      contextLines: options.contextLines,
    }),
};
