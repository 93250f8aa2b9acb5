// The recovery of an interrupted merge, rebase, cherry-pick or revert: its
// plan (conflicted paths, the commits being applied, which of continue, skip
// and abort the state allows) and the chosen action.

import { errorText } from "../bridge/invoke";
import { recoveryCommands } from "../bridge/recovery";
import type { OperationRecoveryPlan, RecoveryAction } from "../action_records";
import { applyAnswer, followActions, stoppedOutcome } from "../plans/apply_answer";
import { asksForReviewAgain } from "../plans/review_model";
import type { RepositoryState, WorkingTreeEntry } from "../records";
import type { RepositoryView } from "../state/repository_view";
import { Store } from "../state/store";

// The states the banner is shown for.
export const RECOVERABLE: ReadonlySet<RepositoryState> = new Set(["merge", "rebase", "cherryPick", "revert"]);

export interface RecoveryState {
  plan: OperationRecoveryPlan | null;
  loading: boolean;
  running: RecoveryAction | null;
  skipHooks: boolean;
  error: string | null;
  // Git's words when the last action stopped without a conflict.
  stopped: string | null;
}

// The paths in conflict now: the working tree's status, read after every
// action (a path marked resolved leaves it at once), or the plan's while the
// status has not been read. The plan is read again after the status, but
// takes longer: the banner does not wait for it to say what the lists say.
export function conflictsNow(plan: OperationRecoveryPlan, entries: readonly WorkingTreeEntry[] | null): string[] {
  if (entries === null) return plan.conflictedPaths;
  return entries.filter((entry) => entry.conflicted && !entry.ignored).map((entry) => entry.path);
}

// The actions the plan allows, in the order the banner offers them; Continue
// only once no path is left in conflict (`conflicts`, as conflictsNow reads them).
export function recoveryActions(
  plan: OperationRecoveryPlan,
  conflicts: readonly string[] = plan.conflictedPaths,
): { action: RecoveryAction; command: string | null; enabled: boolean }[] {
  const offered: { action: RecoveryAction; command: string | null; enabled: boolean }[] = [];
  if (plan.continueCommand !== null) offered.push({ action: "continue", command: plan.continueCommand, enabled: conflicts.length === 0 });
  if (plan.canSkip) offered.push({ action: "skip", command: plan.skipCommand, enabled: true });
  if (plan.canAbort) offered.push({ action: "abort", command: plan.abortCommand, enabled: true });
  return offered;
}

const ACTION_NAMES: Record<RecoveryAction, string> = { continue: "Continue", skip: "Skip", abort: "Abort" };

// What the banner says beside the actions: the way back an interactive rebase
// of this program keeps, how Git reuses recorded resolutions, the merge
// drivers of the conflicted paths and the command line each action runs.
export function recoveryDetails(plan: OperationRecoveryPlan): string[] {
  const details: string[] = [];
  if (plan.safetyRef !== null) {
    const head = plan.originalHead === null ? "" : ` (${plan.originalHead.slice(0, 8)})`;
    details.push(`The branch as it was before the rebase${head} is kept in ${plan.safetyRef}.`);
  }
  details.push(
    plan.rerereEnabled
      ? `Git reuses recorded conflict resolutions (rerere)${plan.rerereAutoupdate ? " and stages them" : ", without staging them"}.`
      : "Git does not reuse recorded conflict resolutions (rerere is off).",
  );
  for (const driver of plan.mergeDrivers) details.push(`${driver.path} merges with the driver “${driver.name}”.`);
  for (const { action, command } of recoveryActions(plan)) {
    if (command !== null) details.push(`${ACTION_NAMES[action]} runs: ${command}`);
  }
  return details;
}

// Git's words of the last stop, once a plan was read after it: a stop that
// left conflicts was about them, and its words (Git's "CONFLICT (content)…")
// are stale once they are resolved, so they go as soon as a plan lists one.
export function keptStop(stopped: string | null, plan: OperationRecoveryPlan): string | null {
  return plan.conflictedPaths.length > 0 ? null : stopped;
}

export class RecoveryStore extends Store<RecoveryState> {
  private readonly view: RepositoryView;
  private following = false;
  private ticket = 0;

  constructor(view: RepositoryView) {
    super({ plan: null, loading: false, running: null, skipHooks: false, error: null, stopped: null });
    this.view = view;
  }

  // Reads the plan while the repository is in a recoverable state.
  watch(state: RepositoryState): void {
    if (!this.following) {
      this.following = true;
      followActions(this.view.path, (answer) => {
        if (answer !== undefined) this.set({ stopped: stoppedOutcome(answer) });
        if (this.get().plan !== null) void this.load();
      });
      // Resolving a conflict happens in the working tree: when the status
      // lists other conflicted paths, the plan is read again.
      let conflicted = "";
      this.view.workingTree.subscribe(() => {
        const entries = this.view.workingTree.get().entries;
        if (entries === null) return;
        const now = entries.filter((entry) => entry.conflicted).map((entry) => entry.path).join("\0");
        if (now === conflicted) return;
        conflicted = now;
        if (this.get().plan !== null) void this.load();
      });
    }
    this.ticket += 1;
    if (!RECOVERABLE.has(state)) {
      this.set({ plan: null, loading: false, error: null, stopped: null });
      return;
    }
    void this.load();
  }

  async load(keptError: string | null = null): Promise<void> {
    const ticket = this.ticket;
    this.set({ loading: true });
    try {
      const plan = await recoveryCommands.planOperationRecovery(this.view.path);
      if (ticket === this.ticket) this.set({ plan, loading: false, error: keptError, stopped: keptStop(this.get().stopped, plan) });
    } catch (reason) {
      if (ticket === this.ticket) this.set({ plan: null, loading: false, error: errorText(reason) });
    }
  }

  async run(action: RecoveryAction): Promise<void> {
    const { plan, skipHooks, running } = this.get();
    if (plan === null || running !== null) return;
    this.set({ running: action, error: null });
    try {
      const answer = await recoveryCommands.executeOperationRecovery(
        this.view.path,
        plan.state,
        action,
        action === "continue" && skipHooks,
      );
      this.set({ running: null });
      applyAnswer(this.view, answer, "local");
    } catch (reason) {
      const failure = errorText(reason);
      this.set({ running: null, error: failure });
      // The state changed meanwhile: show what it is now, with the reason.
      if (asksForReviewAgain(failure)) await this.load(failure);
      void this.view.workingTree.refresh(true);
    }
  }
}

const stores = new Map<string, RecoveryStore>();

export function recoveryStore(view: RepositoryView): RecoveryStore {
  let store = stores.get(view.path);
  if (!store) {
    store = new RecoveryStore(view);
    stores.set(view.path, store);
  }
  return store;
}
