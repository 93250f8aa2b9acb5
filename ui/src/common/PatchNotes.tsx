// What a patch lacks, above it: the native side says when a file was shown
// without a program the repository names (its textconv or clean filter).

import type { CommitFilePatch } from "../records";

export function PatchNotes({ patch }: { patch: CommitFilePatch | null }) {
  const notes = patch?.notes ?? [];
  if (notes.length === 0) return null;
  return (
    <ul className="patch-notes" aria-label="What this patch leaves out">
      {notes.map((note) => (
        <li key={note}>{note}</li>
      ))}
    </ul>
  );
}
