// The menu of one stash, in the sidebar and beside its commit in the history:
// apply, pop, rename or drop it.

import type { StashEntry } from "../action_records";
import { askText, confirmAction } from "../state/dialog_store";
import type { StashStore } from "./stash_store";

async function rename(store: StashStore, entry: StashEntry) {
  const message = await askText(`Rename ${entry.reference}`, "Message", entry.message, "Rename");
  if (message !== null) await store.rename(entry, message);
}

async function drop(store: StashStore, entry: StashEntry) {
  const sure = await confirmAction(
    "Drop stash",
    `Drop ${entry.reference}?`,
    [entry.message, "Undo can bring it back while this window stays open."],
    "Drop stash",
  );
  if (sure) await store.drop(entry);
}

export function stashMenu(store: StashStore, entry: StashEntry) {
  return [
    [
      { label: "Apply", run: () => void store.apply(entry) },
      { label: "Pop", run: () => void store.pop(entry) },
    ],
    [{ label: "Rename…", run: () => void rename(store, entry) }],
    [{ label: "Drop…", danger: true, run: () => void drop(store, entry) }],
  ];
}
