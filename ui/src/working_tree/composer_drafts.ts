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

export function keepDraft(path: string, draft: ComposerDraft): void {
  try {
    const empty = draft.title === "" && draft.description === "" && !draft.amend;
    if (empty) storage()?.removeItem(PREFIX + path);
    else storage()?.setItem(PREFIX + path, JSON.stringify(draft));
  } catch {
    // Kept in the page only.
  }
}

// Whether any repository's composer holds a message now.
export function anyDraftKept(): boolean {
  const kept = storage();
  if (kept === null) return false;
  for (let index = 0; index < kept.length; index += 1) {
    const key = kept.key(index);
    if (key?.startsWith(PREFIX) && keptDraft(key.slice(PREFIX.length)) !== null) return true;
  }
  return false;
}
