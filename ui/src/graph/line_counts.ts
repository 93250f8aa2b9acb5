// The line counts of a history row as the list shows them: "+12 −3", long
// counts shortened ("+1.2k", "+35k", "+1.1M"), the exact figures in the title.

export function compactCount(count: number): string {
  if (count < 1000) return String(count);
  const [divisor, suffix] = count < 1_000_000 ? [1000, "k"] : [1_000_000, "M"];
  const scaled = count / divisor;
  // One decimal below ten, none above; never rounded up past the real figure.
  const shown = scaled < 10 ? Math.floor(scaled * 10) / 10 : Math.floor(scaled);
  return `${shown}${suffix}`;
}

export function lineCounts(additions: number, deletions: number): { added: string; removed: string; title: string } {
  return {
    added: `+${compactCount(additions)}`,
    removed: `\u2212${compactCount(deletions)}`,
    title: `${additions.toLocaleString("en")} lines added, ${deletions.toLocaleString("en")} removed`,
  };
}
