// Tags that changed upstream: a fetch leaves a local tag alone when the
// remote's tag of that name points elsewhere, and reports it as rejected.
// The rejected names are looked up on every remote, and the user can move
// the local tags to a remote's targets, one remote at a time.

import type { ActionResult } from "../action_records";
import { errorText } from "../bridge/invoke";
import { remoteCommands, type TagReconciliationPlan } from "../bridge/remotes";
import { applyAnswer } from "../plans/apply_answer";
import type { RepositoryView } from "../state/repository_view";
import { Store } from "../state/store";

export interface ChangedTagsState {
  plans: TagReconciliationPlan[];
  // The remote whose tags are being replaced.
  reconciling: string | null;
  error: string | null;
}

const REJECTED_TAG = /^\s*!\s+\[rejected\]\s+\S+\s+->\s+(\S+)\s+\(would clobber existing tag\)\s*$/;

// The tag names a fetch's output reports as rejected because they changed.
export function rejectedTagNames(output: string): string[] {
  const names = output
    .split("\n")
    .map((line) => REJECTED_TAG.exec(line)?.[1] ?? null)
    .filter((name): name is string => name !== null)
    .map((name) => name.replace(/^refs\/tags\//, ""));
  return [...new Set(names)];
}

export class ChangedTagsStore extends Store<ChangedTagsState> {
  constructor(
    readonly path: string,
    private readonly changed: (answer: ActionResult) => void,
  ) {
    super({ plans: [], reconciling: null, error: null });
  }

  // Looks up the tags a fetch's output names as rejected.
  async check(output: string): Promise<void> {
    const names = rejectedTagNames(output);
    if (names.length === 0) return;
    try {
      const answer = await remoteCommands.queryChangedUpstreamTags(this.path, names);
      this.set({ plans: answer.plans, error: null });
    } catch (reason) {
      this.set({ error: errorText(reason) });
    }
  }

  async reconcile(plan: TagReconciliationPlan): Promise<void> {
    this.set({ reconciling: plan.remote, error: null });
    try {
      const answer = await remoteCommands.reconcileUpstreamTags(this.path, plan);
      this.set({ reconciling: null, plans: this.get().plans.filter((other) => other !== plan) });
      this.changed(answer);
    } catch (reason) {
      this.set({ reconciling: null, error: errorText(reason) });
    }
  }

  dismiss(): void {
    this.set({ plans: [], error: null });
  }
}

const stores = new Map<string, ChangedTagsStore>();

export function changedTagsStore(view: RepositoryView): ChangedTagsStore {
  let store = stores.get(view.path);
  if (!store) {
    store = new ChangedTagsStore(view.path, (answer) => applyAnswer(view, answer, "neutral"));
    stores.set(view.path, store);
  }
  return store;
}
