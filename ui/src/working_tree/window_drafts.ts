// The composer's drafts outlive the window's process: at start the page puts
// back what the native side kept (before any composer reads its draft), and
// from then on hands it every change.
import { keptDraftsBridge, type KeptDraftsBridge } from "../bridge/composer_drafts";
import { onDraftsChanged, restoreDrafts } from "./composer_drafts";

export async function bringBackWindowDrafts(bridge: KeptDraftsBridge = keptDraftsBridge): Promise<void> {
  try {
    const kept = await bridge.kept();
    if (kept !== null) restoreDrafts(kept);
  } catch {
    // Nothing kept outside the page: the drafts live in the page only.
  }
  onDraftsChanged((snapshot) => void bridge.keep(snapshot).catch(() => undefined));
}
