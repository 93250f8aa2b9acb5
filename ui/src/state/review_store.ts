// The review pane of one repository: a commit's details, or those of a
// comparison of two commits, the chosen file's patch, its blame and an
// image preview of the file in the current checkout.

import { historyCommands, type PatchOptions } from "../bridge/history";
import { errorText, forget } from "../bridge/invoke";
import { stashCommands } from "../bridge/stashes";
import { workingTreeCommands } from "../bridge/working_tree";
import type {
  ChangedFile,
  CommitDetails,
  CommitFilePatch,
  LineBlame,
  PatchWhitespace,
} from "../records";
import { Store } from "./store";

export type ReviewSubject =
  | { kind: "commit"; id: string; parent: string | null }
  | { kind: "comparison"; base: string; target: string }
  // A stash, named by its reference and the commit the list showed for it.
  | { kind: "stash"; reference: string; commit: string };

export interface Preview {
  url: string | null;
  error: string | null;
}

export interface ReviewState {
  subject: ReviewSubject | null;
  details: CommitDetails | null;
  detailsLoading: boolean;
  detailsError: string | null;
  fileIndex: number;
  patch: CommitFilePatch | null;
  patchLoading: boolean;
  patchError: string | null;
  whitespace: PatchWhitespace;
  contextLines: number;
  blameShown: boolean;
  // Blame of the new side's lines, by line number.
  blame: ReadonlyMap<number, LineBlame>;
  blameError: string | null;
  preview: Preview | null;
}

const IMAGE_EXTENSIONS = new Set(["apng", "avif", "gif", "jpeg", "jpg", "png", "svg", "webp"]);

export function isImagePath(path: string): boolean {
  const name = path.split("/").at(-1) ?? "";
  const dot = name.lastIndexOf(".");
  return dot > 0 && IMAGE_EXTENSIONS.has(name.slice(dot + 1).toLowerCase());
}

// True for a patch of `filePath` (either side's path) that removes lines but
// came without their blame.
export function lacksRemovedLineBlame(patch: CommitFilePatch, filePath: string): boolean {
  if (patch.path !== filePath && patch.oldPath !== filePath) return false;
  return patch.lineBlame.length === 0 && patch.lines.some((line) => line.kind === "deletion" && line.oldLine !== null);
}

// Blame asks for at most this many lines at once.
const BLAME_SPAN = 2000;

export class ReviewStore extends Store<ReviewState> {
  private readonly path: string;
  private previewUrl: string | null = null;

  constructor(path: string) {
    super({
      subject: null,
      details: null,
      detailsLoading: false,
      detailsError: null,
      fileIndex: -1,
      patch: null,
      patchLoading: false,
      patchError: null,
      whitespace: "show",
      contextLines: 3,
      blameShown: false,
      blame: new Map(),
      blameError: null,
      preview: null,
    });
    this.path = path;
  }

  private slot(name: string) {
    return `${name}:${this.path}`;
  }

  showCommit(id: string, parent: string | null = null): void {
    this.load({ kind: "commit", id, parent });
  }

  showComparison(base: string, target: string): void {
    this.load({ kind: "comparison", base, target });
  }

  showStash(reference: string, commit: string): void {
    this.load({ kind: "stash", reference, commit });
  }

  // Shows nothing: what was shown is gone (a stash dropped, say).
  clear(): void {
    forget(this.slot("details"));
    this.clearFile();
    this.set({ subject: null, details: null, detailsLoading: false, detailsError: null });
  }

  private clearFile() {
    forget(this.slot("patch"));
    forget(this.slot("blame"));
    this.revokePreview();
    this.set({
      fileIndex: -1,
      patch: null,
      patchLoading: false,
      patchError: null,
      blame: new Map(),
      blameError: null,
      preview: null,
    });
  }

  private async load(subject: ReviewSubject): Promise<void> {
    this.clearFile();
    this.set({ subject, detailsLoading: true, detailsError: null });
    try {
      const answer =
        subject.kind === "commit"
          ? await historyCommands.queryCommitDetails(this.slot("details"), this.path, subject.id, subject.parent)
          : subject.kind === "stash"
            ? await stashCommands.queryStashDetails(this.slot("details"), this.path, subject)
            : await historyCommands.queryCompareDiffDetails(this.slot("details"), this.path, subject.base, subject.target);
      if (answer.stale) return;
      this.set({ details: answer.value.commit, detailsLoading: false });
      // The first changed file is shown at once.
      if (answer.value.commit.files.length > 0) this.selectFile(0);
    } catch (reason) {
      this.set({ details: null, detailsLoading: false, detailsError: errorText(reason) });
    }
  }

  // Compares a merge commit against another of its parents.
  compareWithParent(parent: string): void {
    const subject = this.get().subject;
    if (subject?.kind === "commit") this.showCommit(subject.id, parent);
  }

  selectFile(index: number): void {
    const file = this.get().details?.files[index];
    if (!file) return;
    this.clearFile();
    this.set({ fileIndex: index });
    void this.loadPatch(file);
    if (isImagePath(file.path) && file.status !== "D") void this.loadPreview(file.path);
  }

  setPatchOptions(change: Partial<PatchOptions & { blameShown: boolean }>): void {
    const { whitespace, contextLines, blameShown } = { ...this.get(), ...change };
    this.set({ whitespace, contextLines: contextLines ?? 3, blameShown });
    const file = this.get().details?.files[this.get().fileIndex];
    if (!file) return;
    if ("whitespace" in change || "contextLines" in change) void this.loadPatch(file);
    else if (blameShown) void this.loadBlame();
  }

  private async loadPatch(file: ChangedFile): Promise<void> {
    const { subject, details, whitespace, contextLines } = this.get();
    if (!subject || !details) return;
    this.set({ patchLoading: true, patchError: null });
    const options = { whitespace, contextLines };
    try {
      const answer =
        subject.kind === "commit"
          ? await historyCommands.queryCommitFilePatch(
              this.slot("patch"),
              this.path,
              details.id,
              details.comparedParent,
              file,
              options,
            )
          : subject.kind === "stash"
            ? await stashCommands.queryStashFilePatch(this.slot("patch"), this.path, subject, file, options)
            : await historyCommands.queryCompareFilePatch(
              this.slot("patch"),
              this.path,
              subject.base,
              subject.target,
              file,
              options,
            );
      if (answer.stale) return;
      this.set({ patch: answer.value.patch, patchLoading: false });
      if (this.get().blameShown) await this.loadBlame();
    } catch (reason) {
      this.set({ patch: null, patchLoading: false, patchError: errorText(reason) });
    }
  }

  // The patch was answered before the blame of its removed lines was ready.
  blameReady(filePath: string): void {
    const { patch, details, fileIndex } = this.get();
    const file = details?.files[fileIndex];
    if (!patch || !file || !lacksRemovedLineBlame(patch, filePath)) return;
    void this.loadPatch(file);
  }

  // Blames the new side's lines that the patch shows.
  private async loadBlame(): Promise<void> {
    const patch = this.get().patch;
    if (!patch || patch.binary || patch.truncated) return;
    const numbers = patch.lines.flatMap((line) => (line.newLine === null ? [] : [line.newLine]));
    if (numbers.length === 0) return;
    const start = Math.min(...numbers);
    const end = Math.min(Math.max(...numbers), start + BLAME_SPAN);
    try {
      const answer = await historyCommands.queryLineBlame(
        this.slot("blame"),
        this.path,
        patch.commit,
        patch.path,
        start,
        end,
      );
      if (answer.stale) return;
      this.set({
        blame: new Map(answer.value.lines.map((line) => [line.line, line])),
        blameError: null,
      });
    } catch (reason) {
      this.set({ blameError: errorText(reason) });
    }
  }

  private async loadPreview(filePath: string): Promise<void> {
    const fileIndex = this.get().fileIndex;
    try {
      const preview = await workingTreeCommands.loadWorktreeImagePreview(this.path, filePath);
      if (this.get().fileIndex !== fileIndex) return;
      // An object URL for <img>: SVG documents stay images and never run scripts.
      const blob = new Blob([new Uint8Array(preview.bytes)], { type: preview.mime_type });
      this.revokePreview();
      this.previewUrl = URL.createObjectURL(blob);
      this.set({ preview: { url: this.previewUrl, error: null } });
    } catch (reason) {
      if (this.get().fileIndex !== fileIndex) return;
      this.set({ preview: { url: null, error: errorText(reason) } });
    }
  }

  private revokePreview() {
    if (this.previewUrl !== null) URL.revokeObjectURL(this.previewUrl);
    this.previewUrl = null;
  }
}
