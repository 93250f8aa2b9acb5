// The quiet line of the working-tree view that says which changed files were
// compared without their clean filter (no filter runs on automatic reads),
// and why.

const NAMED = 3;

export function cleanFilterNote(paths: readonly string[]): string | null {
  if (paths.length === 0) return null;
  const named = paths.slice(0, NAMED).join(", ");
  const more = paths.length > NAMED ? ` and ${paths.length - NAMED} more` : "";
  return `Compared without their clean filter, which automatic reads do not run: ${named}${more}. They may show changes Git would not; their lines and hunks are not staged one by one.`;
}
