// The commit composer: title, description and the options amend, sign and
// skip hooks. A failure keeps what was typed and shows Git's (or the hook's)
// whole message.

import { commands } from "../bridge";
import type { CommitOptions } from "../records";
import { Store } from "../state/store";
import type { WorkingTreeStore } from "./working_tree_store";

export interface ComposerState extends CommitOptions {
  title: string;
  description: string;
  committing: boolean;
  error: string | null;
  // The last commit made here: its id and Git's output.
  committed: { commit: string; output: string } | null;
}

export class ComposerStore extends Store<ComposerState> {
  private readonly tree: WorkingTreeStore;

  constructor(tree: WorkingTreeStore) {
    super({
      title: "",
      description: "",
      amend: false,
      sign: false,
      skipHooks: false,
      committing: false,
      error: null,
      committed: null,
    });
    this.tree = tree;
  }

  canCommit(): boolean {
    const { title, committing } = this.get();
    return !committing && title.trim() !== "";
  }

  async commit(): Promise<boolean> {
    if (!this.canCommit()) return false;
    const { title, description, amend, sign, skipHooks } = this.get();
    this.set({ committing: true, error: null });
    let answer: { commit: string; output: string } | null = null;
    const succeeded = await this.tree.run(
      amend ? "Amending commit" : "Committing",
      async () => {
        answer = await commands.commitWorkingTree(this.tree.path, title, description, {
          amend,
          sign,
          skipHooks,
        });
      },
    );
    if (succeeded && answer !== null) {
      this.set({ title: "", description: "", amend: false, committing: false, committed: answer });
      return true;
    }
    const error = this.tree.get().actionError;
    this.tree.clearActionError();
    this.set({ committing: false, error });
    return false;
  }
}
