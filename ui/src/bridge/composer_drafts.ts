// The commit composer's drafts, kept beyond the window's process by the
// process that watches it.
import { invoke } from "./invoke";

export interface KeptDraftsBridge {
  // The snapshot kept before this window's process started, or null.
  kept(): Promise<string | null>;
  // Whether the snapshot is kept.
  keep(snapshot: string): Promise<boolean>;
}

export const keptDraftsBridge: KeptDraftsBridge = {
  kept: () => invoke<string | null>("kept_composer_drafts"),
  keep: (snapshot: string) => invoke<boolean>("keep_composer_drafts", { snapshot }),
};
