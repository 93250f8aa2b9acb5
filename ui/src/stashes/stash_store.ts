// The stashes of one repository: the list, read again after every action of
// the repository and whenever its state changed outside, and the actions on one stash. Each action names the stash
// by the reference the list showed and the commit it had then, so a list
// that changed meanwhile is refused rather than acted on at the wrong entry.

import { errorText } from "../bridge/invoke";
import { stashCommands, type StashKind } from "../bridge/stashes";
import type { StashEntry } from "../action_records";
import { popOutcome } from "../plans/action_outcomes";
import { followActions, runAction } from "../plans/apply_answer";
import { plural } from "../plans/review_model";
import type { HeadState, WorkingTreeEntry } from "../records";
import { recheckStashNotice } from "../state/app_store";
import { followStateChanges } from "../state/recheck_signal";
import type { RepositoryView } from "../state/repository_view";
import { Store } from "../state/store";

export interface StashState {
  entries: StashEntry[];
  loaded: boolean;
  error: string | null;
  // The commit of the stash shown in the review pane.
  shown: string | null;
  // The dialog that makes a new stash is open.
  creating: boolean;
}

// The message of a stash the user gave none, as the review pane's stashes
// name it: after the branch it was made on.
export function defaultStashMessage(head: HeadState): string {
  return head.kind === "detached" ? "Stash on detached HEAD" : `Stash on ${head.name}`;
}

// The files a stash of this kind takes from the working tree's status:
// untracked files go with every kind that takes unstaged changes.
export function stashedFileCount(entries: WorkingTreeEntry[], kind: StashKind): number {
  const taken = (entry: WorkingTreeEntry) =>
    kind === "staged"
      ? entry.staged
      : kind === "unstaged"
        ? entry.unstaged || entry.untracked
        : entry.staged || entry.unstaged || entry.untracked || entry.conflicted;
  return entries.filter((entry) => !entry.ignored && taken(entry)).length;
}

// The commit a stash is drawn at in the graph: where it was made, or where
// that commit went when a rebase rewrote it.
export const stashGraphBase = (entry: StashEntry): string | null => entry.graphBaseCommit ?? entry.baseCommit;

// The stashes by the commit the graph draws them at, newest first.
export function stashesByBase(entries: StashEntry[]): Map<string, StashEntry[]> {
  const byBase = new Map<string, StashEntry[]>();
  for (const entry of entries) {
    const base = stashGraphBase(entry);
    if (base === null) continue;
    byBase.set(base, [...(byBase.get(base) ?? []), entry]);
  }
  return byBase;
}

export class StashStore extends Store<StashState> {
  private readonly view: RepositoryView;
  private following = false;

  constructor(view: RepositoryView) {
    super({ entries: [], loaded: false, error: null, shown: null, creating: false });
    this.view = view;
  }

  start(): () => void {
    if (!this.following) {
      this.following = true;
      followActions(this.view.path, () => void this.reload());
      // Stashes made or dropped outside the program: the list follows Git's.
      followStateChanges(this.view.path, () => void this.reload());
    }
    void this.reload();
    return () => {};
  }

  async reload(): Promise<void> {
    try {
      this.show(await stashCommands.listStashes(this.view.path));
    } catch (reason) {
      this.set({ loaded: true, error: errorText(reason) });
    }
  }

  private show(entries: StashEntry[]): void {
    this.set({ entries, loaded: true, error: null });
    this.followShownStash(entries);
    recheckStashNotice(this.view.path, entries.map((entry) => entry.commit));
  }

  // The review pane shows a stash only while the list holds it, under the
  // name it has now (dropping a newer entry renumbers the older ones).
  private followShownStash(entries: StashEntry[]): void {
    const subject = this.view.review.get().subject;
    if (subject?.kind !== "stash") return;
    const listed = entries.find((entry) => entry.commit === subject.commit);
    if (listed === undefined) {
      this.view.review.clear();
      this.set({ shown: null });
    } else if (listed.reference !== subject.reference) {
      this.view.review.showStash(listed.reference, listed.commit);
    }
  }

  private async change(run: () => Promise<StashEntry[]>, outcome?: (entries: StashEntry[]) => string | null): Promise<boolean> {
    let entries: StashEntry[] | null = null;
    const ok = await runAction(
      this.view,
      "local",
      async () => {
        entries = await run();
        return entries;
      },
      outcome === undefined ? undefined : (answer) => outcome(answer as StashEntry[]),
    );
    if (entries !== null) this.show(entries);
    return ok;
  }

  async create(kind: StashKind, message: string, head: HeadState): Promise<boolean> {
    const text = message.trim() === "" ? defaultStashMessage(head) : message;
    // The files as they are now, not as the last poll saw them.
    await this.view.workingTree.refresh(true);
    const files = stashedFileCount(this.view.workingTree.get().entries ?? [], kind);
    return this.change(
      () => stashCommands.createStash(this.view.path, kind, text),
      (entries) => (entries.length === 0 ? null : `Stashed ${plural(files, "file")} as ${entries[0].reference}`),
    );
  }

  apply(entry: StashEntry): Promise<boolean> {
    return this.change(() => stashCommands.applyStash(this.view.path, entry));
  }

  pop(entry: StashEntry): Promise<boolean> {
    return this.change(
      () => stashCommands.popStash(this.view.path, entry),
      (listed) => popOutcome(entry, listed),
    );
  }

  drop(entry: StashEntry): Promise<boolean> {
    return this.change(() => stashCommands.dropStash(this.view.path, entry));
  }

  rename(entry: StashEntry, message: string): Promise<boolean> {
    return this.change(() => stashCommands.renameStash(this.view.path, entry, message));
  }

  // Shows the stash in the review pane like a commit.
  showInReview(entry: StashEntry): void {
    this.view.pane.set({ mode: "commit" });
    this.view.selection.set({ primary: null, compareWith: null });
    this.set({ shown: entry.commit });
    this.view.review.showStash(entry.reference, entry.commit);
  }
}

const stores = new Map<string, StashStore>();

export function stashStore(view: RepositoryView): StashStore {
  let store = stores.get(view.path);
  if (!store) {
    store = new StashStore(view);
    stores.set(view.path, store);
  }
  return store;
}
