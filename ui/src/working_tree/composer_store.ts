// The commit composer: title, description and the options amend, sign and
// skip hooks. A failure keeps what was typed and shows Git's (or the hook's)
// whole message, until the next action of the repository or a move of HEAD
// or of its state makes it old. Commit is offered only when Git can commit:
// something staged, or an amend, or a merge to conclude, and no path left in
// conflict. What is typed, and the amend choice, outlive a restart of the
// page (composer_drafts).

import { historyCommands } from "../bridge/history";
import { errorText } from "../bridge/invoke";
import { workingTreeCommands } from "../bridge/working_tree";
import type { CommitOptions, RepositorySummary, WorkingTreeEntry } from "../records";
import { Store } from "../state/store";
import { followUserActions } from "../state/user_actions";
import { keepDraft, keptDraft } from "./composer_drafts";
import type { WorkingTreeStore } from "./working_tree_store";

// What HEAD and the repository's state are: a failure shown while they were
// so is old once they are not.
const standing = (repository: RepositorySummary): string =>
  JSON.stringify([repository.head, repository.repositoryState]);

// Why Commit cannot act now, or null when it can.
export function commitBlock(
  state: Pick<ComposerState, "title" | "committing" | "amend">,
  entries: readonly WorkingTreeEntry[] | null,
  repositoryState: RepositorySummary["repositoryState"] | null,
): string | null {
  if (state.committing) return "A commit is being made";
  if (entries === null) return "The working tree is being read";
  if (entries.some((entry) => entry.conflicted && !entry.ignored)) return "Resolve the conflicts and mark them resolved first";
  const staged = entries.some((entry) => entry.staged && !entry.conflicted && !entry.ignored);
  if (!staged && !state.amend && repositoryState !== "merge") return "Nothing is staged: stage the changes to commit";
  if (state.title.trim() === "") return "Write a title first";
  return null;
}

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
  // The repository as the last status answer carried it.
  private repository: RepositorySummary | null = null;
  // Where HEAD and the state stood when the failure shown was made.
  private failedAt: string | null = null;

  constructor(tree: WorkingTreeStore) {
    super({
      title: "",
      description: "",
      amend: false,
      loaded: null,
      ...keptDraft(tree.path),
      sign: false,
      skipHooks: false,
      committing: false,
      error: null,
      committed: null,
    });
    this.tree = tree;
    this.subscribe(() => {
      const { title, description, amend, loaded } = this.get();
      keepDraft(tree.path, { title, description, amend, loaded });
    });
    followUserActions(tree.path, () => this.dropError());
  }

  private dropError(): void {
    this.failedAt = null;
    if (this.get().error !== null) this.set({ error: null });
  }

  // Why Commit cannot act now, or null when it can.
  block(): string | null {
    return commitBlock(this.get(), this.tree.get().entries, this.repository?.repositoryState ?? null);
  }

  canCommit(): boolean {
    return this.block() === null;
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

  // The note of the last commit made here holds only while HEAD is still it;
  // a failure, while HEAD and the repository's state are as they were.
  headMoved(repository: RepositorySummary): void {
    this.repository = repository;
    const { committed } = this.get();
    const head = repository.head.kind === "unborn" ? null : repository.head.commit;
    if (committed !== null && head !== committed.commit) this.set({ committed: null });
    if (this.failedAt !== null && this.failedAt !== standing(repository)) this.dropError();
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
    this.failedAt = this.repository === null ? null : standing(this.repository);
    this.set({ committing: false, error });
    return false;
  }
}
