// What the commit composer of each repository holds, kept outside the page
// for as long as the window lives: the page's session storage is held by the
// browser engine's other processes, so a page restarted after its process
// ended finds the half-typed message again. Nothing is kept once the
// composer is empty; nothing is written to disk.

export interface ComposerDraft {
  title: string;
  description: string;
  amend: boolean;
  // The message Amend loaded from the commit it replaces.
  loaded: { title: string; description: string } | null;
}

const PREFIX = "quorvanta.composer:";

const storage = (): Storage | null => {
  try {
    return sessionStorage;
  } catch {
    return null;
  }
};

export function keptDraft(path: string): ComposerDraft | null {
  try {
    const text = storage()?.getItem(PREFIX + path) ?? null;
    if (text === null) return null;
    const draft = JSON.parse(text) as Partial<ComposerDraft>;
    if (typeof draft.title !== "string" || typeof draft.description !== "string") return null;
    return { title: draft.title, description: draft.description, amend: draft.amend === true, loaded: draft.loaded ?? null };
  } catch {
    return null;
  }
}

type DraftsListener = (snapshot: string) => void;
let draftsListener: DraftsListener | null = null;

// Hears every change of the kept drafts, with all of them as one snapshot.
export function onDraftsChanged(listener: DraftsListener | null): void {
  draftsListener = listener;
}

function storeDraft(path: string, draft: ComposerDraft): void {
  try {
    const empty = draft.title === "" && draft.description === "" && !draft.amend;
    if (empty) storage()?.removeItem(PREFIX + path);
    else storage()?.setItem(PREFIX + path, JSON.stringify(draft));
  } catch {
    // Kept in the page only.
  }
}

export function keepDraft(path: string, draft: ComposerDraft): void {
  storeDraft(path, draft);
  draftsListener?.(draftsSnapshot());
}

function keptPaths(): string[] {
  const kept = storage();
  const paths: string[] = [];
  for (let index = 0; kept !== null && index < kept.length; index += 1) {
    const key = kept.key(index);
    if (key?.startsWith(PREFIX)) paths.push(key.slice(PREFIX.length));
  }
  return paths;
}

// Every repository's draft, as one text.
export function draftsSnapshot(): string {
  const drafts: Record<string, ComposerDraft> = {};
  for (const path of keptPaths()) {
    const draft = keptDraft(path);
    if (draft !== null) drafts[path] = draft;
  }
  return JSON.stringify(drafts);
}

// Puts the drafts of `snapshot` back, unless this page already keeps some
// (then its own are the newer).
export function restoreDrafts(snapshot: string): void {
  if (keptPaths().length > 0) return;
  let drafts: unknown;
  try {
    drafts = JSON.parse(snapshot);
  } catch {
    return;
  }
  if (typeof drafts !== "object" || drafts === null) return;
  for (const [path, draft] of Object.entries(drafts as Record<string, Partial<ComposerDraft>>)) {
    if (typeof draft?.title !== "string" || typeof draft.description !== "string") continue;
    storeDraft(path, { title: draft.title, description: draft.description, amend: draft.amend === true, loaded: draft.loaded ?? null });
  }
}

// Whether any repository's composer holds a message now.
export function anyDraftKept(): boolean {
  return keptPaths().some((path) => keptDraft(path) !== null);
}
