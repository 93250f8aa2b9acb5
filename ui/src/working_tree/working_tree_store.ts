// The working tree of one repository as the review pane shows it: the status
// lists or the file tree, the chosen file's diff with its chosen lines, and
// the actions on files, hunks and lines. Status, tree and diff answers carry
// the generation they were asked with; a newer request makes older answers
// stale, and stale answers are dropped.

import { errorText, forget } from "../bridge/invoke";
import { workingTreeCommands } from "../bridge/working_tree";
import type {
  CommitFilePatch,
  FilePathArgument,
  PatchWhitespace,
  RepositoryFileEntry,
  RepositorySummary,
  WorkingTreeEntry,
} from "../records";
import { lacksRemovedLineBlame } from "../state/review_store";
import { Store } from "../state/store";
import { userActed } from "../state/user_actions";
import { keepChosenLines } from "./kept_selection";
import { lineRange } from "./patch_selection";
import { type ChangeList, listsOf, showsStagedSide } from "./status_lists";

export interface ChosenFile {
  path: string;
  list: ChangeList;
  // Chosen in the file tree: an unchanged file stays chosen, shown whole.
  fromTree?: boolean;
  // The list the user chose, while the file is shown in another because that
  // one lost it (its changes discarded); it is shown again once it comes back.
  wanted?: ChangeList;
}

export interface WorkingTreeState {
  entries: WorkingTreeEntry[] | null;
  // Changed files the status compared without the repository's clean filter.
  withoutCleanFilter: string[];
  statusLoading: boolean;
  statusError: string | null;
  layout: "lists" | "tree";
  fileTree: RepositoryFileEntry[] | null;
  fileTreeError: string | null;
  collapsed: ReadonlySet<string>;
  file: ChosenFile | null;
  patch: CommitFilePatch | null;
  patchLoading: boolean;
  patchError: string | null;
  whitespace: PatchWhitespace;
  contextLines: number;
  // Chosen diff lines by index, and the line a shift-click extends from.
  chosenLines: ReadonlySet<number>;
  anchorLine: number;
  // The action that is running, and the failure of the last one, in Git's words.
  busy: string | null;
  actionError: string | null;
}

export interface WorkingTreeHooks {
  // A status answer carried the repository's summary.
  summary(repository: RepositorySummary): void;
  // An action changed the repository: the history may be out of date.
  changed(): void;
  // An action that records an undo entry succeeded.
  recorded(): void;
}

export interface ActionOptions {
  // The action records an undo entry when it succeeds.
  undoable?: boolean;
  // The chosen file's diff is read again afterwards (default true).
  reloadPatch?: boolean;
}

export class WorkingTreeStore extends Store<WorkingTreeState> {
  readonly path: string;
  private readonly hooks: WorkingTreeHooks;

  constructor(path: string, hooks: WorkingTreeHooks) {
    super({
      entries: null,
      withoutCleanFilter: [],
      statusLoading: false,
      statusError: null,
      layout: "lists",
      fileTree: null,
      fileTreeError: null,
      collapsed: new Set(),
      file: null,
      patch: null,
      patchLoading: false,
      patchError: null,
      whitespace: "show",
      contextLines: 3,
      chosenLines: new Set(),
      anchorLine: -1,
      busy: null,
      actionError: null,
    });
    this.path = path;
    this.hooks = hooks;
  }

  // The fingerprint of the status answer shown last.
  private shownFingerprint: string | null = null;
  // The status read under way, if any: a poll while it runs sends nothing.
  private statusRead: Promise<void> | null = null;

  private slot(name: string) {
    return `${name}:${this.path}`;
  }

  // Reads the status (and the file tree while it is shown), then the chosen
  // file's diff again; a file that is no longer listed is let go. What the
  // user chose in the diff stays chosen while its hunk reads the same.
  //
  // A poll (`poll`) sends the fingerprint of the status last shown: when
  // nothing it depends on changed, the answer says only that, and nothing else
  // is read or drawn (no file tree, no diff, no summary and so no references).
  // A poll while a status read has not answered waits for that one instead:
  // a read that never answers is not joined by another every poll.
  refresh(reloadPatch = false, poll = false): Promise<void> {
    if (poll && this.statusRead !== null) return this.statusRead;
    const read = this.readStatus(reloadPatch, poll);
    this.statusRead = read;
    const answered = () => {
      if (this.statusRead === read) this.statusRead = null;
    };
    read.then(answered, answered);
    return read;
  }

  private async readStatus(reloadPatch: boolean, poll: boolean): Promise<void> {
    // Every change of state draws the page again: only the first read shows
    // that it is loading, and a refresh that finds nothing new changes nothing.
    if (this.get().entries === null && !this.get().statusLoading) this.set({ statusLoading: true });
    const known = poll && this.get().statusError === null ? this.shownFingerprint : null;
    if (this.get().layout === "tree" && known === null) void this.loadFileTree();
    try {
      const answer = await workingTreeCommands.queryWorkingTreeStatus(this.slot("status"), this.path, known);
      if (answer.stale) return;
      if (answer.value.unchanged) return;
      if (known !== null && this.get().layout === "tree") void this.loadFileTree();
      this.shownFingerprint = answer.value.fingerprint ?? null;
      const before = this.get().entries;
      // An unchanged list keeps its identity, so the lists are not drawn again.
      const entries =
        before !== null && JSON.stringify(before) === JSON.stringify(answer.value.entries)
          ? before
          : answer.value.entries;
      const { statusLoading, statusError, withoutCleanFilter: shownUnfiltered } = this.get();
      const unfiltered = answer.value.withoutCleanFilter ?? [];
      const withoutCleanFilter =
        JSON.stringify(unfiltered) === JSON.stringify(shownUnfiltered) ? shownUnfiltered : unfiltered;
      if (entries !== before || withoutCleanFilter !== shownUnfiltered || statusLoading || statusError !== null) {
        this.set({ entries, withoutCleanFilter, statusLoading: false, statusError: null });
      }
      this.hooks.summary(answer.value.repository);
      this.followChosenFile(before, entries, reloadPatch);
    } catch (reason) {
      this.shownFingerprint = null;
      this.set({ statusLoading: false, statusError: errorText(reason) });
    }
  }

  // The form in which commands take a listed path: its bytes when the name is
  // not valid UTF-8 (the text shown then only reads like it).
  pathArgument(path: string): FilePathArgument {
    const entry = this.get().entries?.find((candidate) => candidate.path === path);
    return entry?.pathBytes ? { bytes: entry.pathBytes } : path;
  }

  private followChosenFile(
    before: WorkingTreeEntry[] | null,
    entries: WorkingTreeEntry[],
    reloadPatch: boolean,
  ) {
    const file = this.get().file;
    if (file === null) return;
    const now = entries.find((entry) => entry.path === file.path);
    const lists = now ? listsOf(now) : [];
    if (!now || lists.length === 0) {
      if (!file.fromTree) this.chooseFile(null);
      else if (reloadPatch || now !== undefined || before?.some((entry) => entry.path === file.path)) {
        void this.loadPatch();
      }
      return;
    }
    if (file.wanted !== undefined && lists.includes(file.wanted)) {
      this.chooseFile({ path: file.path, list: file.wanted });
      return;
    }
    if (!lists.includes(file.list)) {
      this.chooseFile({ path: file.path, list: lists[0], wanted: file.wanted ?? file.list });
      return;
    }
    // The entry can read the same while the file changed (the same counts of
    // added and removed lines), so the diff is read again on every refresh.
    void this.loadPatch();
  }

  async loadFileTree(): Promise<void> {
    try {
      const answer = await workingTreeCommands.queryRepositoryFileTree(this.slot("tree"), this.path);
      if (answer.stale) return;
      this.set({ fileTree: answer.value.entries, fileTreeError: null });
    } catch (reason) {
      this.set({ fileTreeError: errorText(reason) });
    }
  }

  setLayout(layout: WorkingTreeState["layout"]): void {
    this.set({ layout });
    if (layout === "tree") void this.loadFileTree();
  }

  toggleFolder(folder: string): void {
    const collapsed = new Set(this.get().collapsed);
    if (!collapsed.delete(folder)) collapsed.add(folder);
    this.set({ collapsed });
  }

  chooseFile(file: ChosenFile | null): void {
    forget(this.slot("patch"));
    this.set({
      file,
      patch: null,
      patchLoading: false,
      patchError: null,
      chosenLines: new Set(),
      anchorLine: -1,
    });
    if (file !== null && file.list !== "conflicted") void this.loadPatch();
  }

  setPatchOptions(change: { whitespace?: PatchWhitespace; contextLines?: number }): void {
    this.set(change);
    void this.loadPatch();
  }

  async loadPatch(): Promise<void> {
    const { file, whitespace, contextLines } = this.get();
    if (file === null || file.list === "conflicted") return;
    // The progress shows only while there is no diff to show.
    if (this.get().patch === null) this.set({ patchLoading: true, patchError: null });
    try {
      const answer = await workingTreeCommands.queryWorkingTreeFilePatch(
        this.slot("patch"),
        this.path,
        this.pathArgument(file.path),
        showsStagedSide(file.list),
        { whitespace, contextLines },
      );
      if (answer.stale) return;
      const patch = answer.value.patch;
      const { patch: before, chosenLines, anchorLine } = this.get();
      if (before !== null && JSON.stringify(before) === JSON.stringify(patch)) {
        // Nothing changed: the view keeps its state and is not drawn again.
        if (this.get().patchLoading) this.set({ patchLoading: false });
        return;
      }
      this.set({ patch, patchLoading: false, ...keepChosenLines(before?.lines, patch.lines, chosenLines, anchorLine) });
    } catch (reason) {
      this.set({ patch: null, patchLoading: false, patchError: errorText(reason) });
    }
  }

  // The diff was answered before the blame of its removed lines was ready.
  blameReady(filePath: string): void {
    const patch = this.get().patch;
    if (patch !== null && lacksRemovedLineBlame(patch, filePath)) void this.loadPatch();
  }

  // A click chooses one line; with shift it extends from the last one, with
  // ctrl it adds or removes the line.
  chooseLine(index: number, mode: "only" | "extend" | "toggle" = "only"): void {
    const { chosenLines, anchorLine } = this.get();
    if (mode === "extend" && anchorLine >= 0) {
      this.set({ chosenLines: lineRange(anchorLine, index) });
    } else if (mode === "toggle") {
      const next = new Set(chosenLines);
      if (!next.delete(index)) next.add(index);
      this.set({ chosenLines: next, anchorLine: index });
    } else {
      this.set({ chosenLines: new Set([index]), anchorLine: index });
    }
  }

  clearActionError(): void {
    this.set({ actionError: null });
  }

  // Runs one repository-changing action, then reads the status (and the
  // chosen file's diff) again. Answers whether it succeeded.
  async run(label: string, action: () => Promise<unknown>, options: ActionOptions = {}): Promise<boolean> {
    userActed(this.path);
    this.set({ busy: label, actionError: null });
    let succeeded = false;
    try {
      await action();
      succeeded = true;
      if (options.undoable) this.hooks.recorded();
      this.hooks.changed();
    } catch (reason) {
      this.set({ actionError: errorText(reason) });
    }
    this.set({ busy: null });
    await this.refresh(options.reloadPatch !== false);
    return succeeded;
  }
}
