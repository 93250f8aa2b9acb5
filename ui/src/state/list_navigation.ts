// Moving the selection in a list with the keyboard: ↑/↓ and k/j by one row,
// Page Up/Page Down by a screen, Home/End to the ends.

export interface KeyPress {
  key: string;
  ctrlKey?: boolean;
  altKey?: boolean;
  metaKey?: boolean;
}

// The row to select after the key, or null when the key is not a list key.
// With nothing selected yet (index -1) any movement selects the first row.
export function nextListIndex(
  press: KeyPress,
  index: number,
  count: number,
  pageRows: number,
): number | null {
  if (press.ctrlKey || press.altKey || press.metaKey) return null;
  if (count === 0) return null;
  const last = count - 1;
  const clamp = (value: number) => Math.min(last, Math.max(0, value));
  if (index < 0) {
    const movements = ["ArrowDown", "ArrowUp", "j", "k", "PageDown", "PageUp", "Home"];
    if (movements.includes(press.key)) return 0;
    return press.key === "End" ? last : null;
  }
  switch (press.key) {
    case "ArrowDown":
    case "j":
      return clamp(index + 1);
    case "ArrowUp":
    case "k":
      return clamp(index - 1);
    case "PageDown":
      return clamp(index + Math.max(1, pageRows));
    case "PageUp":
      return clamp(index - Math.max(1, pageRows));
    case "Home":
      return 0;
    case "End":
      return last;
    default:
      return null;
  }
}

// The match to jump to from `current` (-1 for none yet), one step forwards or
// backwards, wrapping round at either end.
export function stepMatch(current: number, count: number, forwards: boolean): number {
  if (count === 0) return -1;
  if (current < 0) return forwards ? 0 : count - 1;
  return (current + (forwards ? 1 : count - 1)) % count;
}
