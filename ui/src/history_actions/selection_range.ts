// The commits an action of the history works on: the selected row, or, with
// a second row chosen (Shift or Ctrl+click), every row from one to the other,
// newest first.

export function selectedRange(
  ids: readonly string[],
  index: ReadonlyMap<string, number>,
  primary: string | null,
  compareWith: string | null,
): string[] {
  if (primary === null) return [];
  const first = index.get(primary);
  if (first === undefined) return [];
  if (compareWith === null) return [primary];
  const second = index.get(compareWith);
  if (second === undefined) return [primary];
  const [from, to] = first <= second ? [first, second] : [second, first];
  return ids.slice(from, to + 1);
}
