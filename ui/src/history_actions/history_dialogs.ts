// The history's own dialogs: rewording a commit's message and editing an
// interactive rebase todo. One is open at a time.

import type { RepositoryView } from "../state/repository_view";
import { Store } from "../state/store";

export type HistoryDialog =
  | { kind: "reword"; view: RepositoryView; commit: string }
  | { kind: "todo"; view: RepositoryView; base: string | null };

export const historyDialogs = new Store<{ dialog: HistoryDialog | null }>({ dialog: null });

export const openHistoryDialog = (dialog: HistoryDialog) => historyDialogs.set({ dialog });
export const closeHistoryDialog = () => historyDialogs.set({ dialog: null });
