// The commit composer: title, description and the options amend, sign and
// skip hooks. A failure keeps what was typed and shows Git's (or the hook's)
// whole message.

import { historyCommands } from "../bridge/history";
import { errorText } from "../bridge/invoke";
import { workingTreeCommands } from "../bridge/working_tree";
import type { CommitOptions, RepositorySummary } from "../records";
import { Store } from "../state/store";
import type { WorkingTreeStore } from "./working_tree_store";

export interface ComposerState extends CommitOptions {
  title: string;
  description: string;
  committing: boolean;
  error: string | null;
  // The last commit made here: its id and Git's output.
  committed: { commit: string; output: string } | null;
  // The message Amend loaded from the commit it replaces.
  loaded: { title: string; description: string } | null;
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
      loaded: null,
    });
    this.tree = tree;
  }

  canCommit(): boolean {
    const { title, committing } = this.get();
    return !committing && title.trim() !== "";
  }

  // Amend starts from the message of the commit it replaces, unless a
  // message was typed already; turning Amend off again takes that message
  // back while it is unchanged.
  async setAmend(amend: boolean): Promise<void> {
    const { title, description, loaded } = this.get();
    if (!amend) {
      const untouched = loaded !== null && title === loaded.title && description === loaded.description;
      this.set({ amend: false, loaded: null, ...(untouched ? { title: "", description: "" } : {}) });
      return;
    }
    this.set({ amend: true, error: null });
    if (title.trim() !== "" || description.trim() !== "") return;
    try {
      const answer = await historyCommands.queryCommitDetails(`composer:${this.tree.path}`, this.tree.path, "HEAD", null);
      const now = this.get();
      if (answer.stale || !now.amend || now.title !== title || now.description !== description) return;
      const message = { title: answer.value.commit.subject, description: answer.value.commit.body };
      this.set({ ...message, loaded: message });
    } catch (reason) {
      this.set({ error: errorText(reason) });
    }
  }

  // The note of the last commit made here holds only while HEAD is still it.
  headMoved(repository: RepositorySummary): void {
    const { committed } = this.get();
    const head = repository.head.kind === "unborn" ? null : repository.head.commit;
    if (committed !== null && head !== committed.commit) this.set({ committed: null });
  }

  async commit(): Promise<boolean> {
    if (!this.canCommit()) return false;
    const { title, description, amend, sign, skipHooks } = this.get();
    this.set({ committing: true, error: null });
    let answer: { commit: string; output: string } | null = null;
    const succeeded = await this.tree.run(
      amend ? "Amending commit" : "Committing",
      async () => {
        answer = await workingTreeCommands.commitWorkingTree(this.tree.path, title, description, {
          amend,
          sign,
          skipHooks,
        });
      },
    );
    if (succeeded && answer !== null) {
      this.set({ title: "", description: "", amend: false, loaded: null, committing: false, committed: answer });
      return true;
    }
    const error = this.tree.get().actionError;
    this.tree.clearActionError();
    this.set({ committing: false, error });
    return false;
  }
}
