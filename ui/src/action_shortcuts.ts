// Keyboard shortcuts of the everyday repository actions; the buttons and
// menu items that run the same actions show them in their tooltips.

import { createBranchAt } from "./branches/branch_flows";
import { fetchStore } from "./remotes/fetch_store";
import { pull, push } from "./remotes/RemoteButtons";
import { activeRepository, appStore } from "./state/app_store";
import { dialogStore } from "./state/dialog_store";
import { repositoryView } from "./state/repository_view";
import { stashStore } from "./stashes/stash_store";
import { reviewStore } from "./plans/plan_review_store";

const typing = (target: EventTarget | null) =>
  target instanceof HTMLElement && (target.isContentEditable || ["INPUT", "TEXTAREA", "SELECT"].includes(target.tagName));

export type ShortcutAction = "fetch" | "pull" | "push" | "branch" | "stash";

export function shortcutFor(event: Pick<KeyboardEvent, "ctrlKey" | "shiftKey" | "altKey" | "metaKey" | "key">): ShortcutAction | null {
  if (!event.ctrlKey || event.metaKey) return null;
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  if (event.altKey && !event.shiftKey && key === "f") return "fetch";
  if (event.altKey) return null;
  if (event.shiftKey && key === "ArrowDown") return "pull";
  if (event.shiftKey && key === "ArrowUp") return "push";
  if (event.shiftKey && key === "s") return "stash";
  if (!event.shiftKey && key === "b") return "branch";
  return null;
}

export function handleActionShortcut(event: KeyboardEvent): void {
  const action = shortcutFor(event);
  if (action === null || typing(event.target)) return;
  if (dialogStore.get().question !== null || reviewStore.get().session !== null) return;
  const repository = activeRepository(appStore.get());
  if (repository === null || appStore.get().welcomeOpen || repository.isBare) return;
  event.preventDefault();
  const view = repositoryView(repository);
  switch (action) {
    case "fetch":
      if (repository.remotes.length > 0) void fetchStore(view).fetch(false);
      break;
    case "pull":
      if (repository.head.kind === "branch") void pull(view);
      break;
    case "push":
      if (repository.head.kind === "branch") void push(view);
      break;
    case "branch":
      void createBranchAt(view, view.selection.get().primary ?? "HEAD");
      break;
    case "stash":
      stashStore(view).set({ creating: true });
      break;
  }
}
