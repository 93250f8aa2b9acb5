// The conflict view of one conflicted file: its blocks, and the choice of
// the current side, the incoming side or both, block by block or for the
// whole file. Every change sends back the text the view showed, so a file
// that changed meanwhile is refused; the view then reads the file again
// and keeps the refusal on screen until the next choice.

import { errorText } from "../bridge/invoke";
import { workingTreeCommands } from "../bridge/working_tree";
import type { ConflictBlock, ConflictResolutionChoice, ConflictResolutionPayload } from "../records";
import { Store } from "../state/store";
import type { WorkingTreeStore } from "./working_tree_store";

export type SideChoice = "current" | "incoming" | "both";

export interface ConflictState {
  filePath: string | null;
  payload: ConflictResolutionPayload | null;
  loading: boolean;
  error: string | null;
}

// The refusal of a change planned on an outdated view.
export const isStaleViewRefusal = (text: string): boolean => text.includes("refresh the conflict view");

// What a choice sends for one block: both sides keep the current lines first.
export function blockChoice(
  block: ConflictBlock | undefined,
  choice: SideChoice,
): { choice: ConflictResolutionChoice; customContent: string | null } {
  if (choice !== "both") return { choice, customContent: null };
  return { choice: "custom", customContent: `${block?.current ?? ""}${block?.incoming ?? ""}` };
}

export class ConflictStore extends Store<ConflictState> {
  private readonly tree: WorkingTreeStore;
  private request = 0;

  constructor(tree: WorkingTreeStore) {
    super({ filePath: null, payload: null, loading: false, error: null });
    this.tree = tree;
  }

  async show(filePath: string | null, keepError = false): Promise<void> {
    this.request += 1;
    const request = this.request;
    this.set({
      filePath,
      loading: filePath !== null,
      ...(this.get().filePath === filePath ? {} : { payload: null }),
      ...(keepError ? {} : { error: null }),
    });
    if (filePath === null) return;
    try {
      const payload = await workingTreeCommands.queryConflictResolution(this.tree.path, this.tree.pathArgument(filePath));
      if (request === this.request) this.set({ payload, loading: false });
    } catch (reason) {
      if (request === this.request) this.set({ loading: false, error: errorText(reason) });
    }
  }

  // Resolves one block, or with `block` null every block of the file (or a
  // file without blocks, such as a delete/modify conflict) the same way.
  async choose(block: number | null, choice: SideChoice): Promise<void> {
    const { filePath, payload } = this.get();
    if (filePath === null || payload === null) return;
    let current = payload;
    const resolve = async () => {
      const indices = block === null ? null : [block];
      let left = Number.POSITIVE_INFINITY;
      do {
        left = current.conflicts.length;
        const index = indices ? indices[0] : 0;
        const sent = blockChoice(current.conflicts[index], choice);
        current = await workingTreeCommands.applyConflictResolution(
          this.tree.path,
          this.tree.pathArgument(filePath),
          index,
          sent.choice,
          sent.customContent,
          current.worktree,
        );
        this.set({ payload: current });
      } while (indices === null && current.conflicts.length > 0 && current.conflicts.length < left);
    };
    this.set({ error: null });
    const succeeded = await this.tree.run("Resolving conflict", resolve, { reloadPatch: false });
    if (succeeded) return;
    const refusal = this.tree.get().actionError;
    if (refusal !== null) {
      this.tree.clearActionError();
      this.set({ error: refusal });
      await this.show(filePath, true);
    }
  }

  markResolved(): Promise<boolean> {
    const filePath = this.get().filePath;
    if (filePath === null) return Promise.resolve(false);
    return this.tree.run("Staging", () => workingTreeCommands.stageWorkingTreePaths(this.tree.path, [this.tree.pathArgument(filePath)]), {
      undoable: true,
    });
  }
}
