// The order of tags in the sidebar: names that read as versions ("v2.43.0",
// "gitgui-0.10.0", "1.2-rc1") sort by version, newest first, within the
// family their text before the number names; families and other names sort
// by text.

interface TagKey {
  family: string;
  numbers: number[];
  suffix: string;
}

const VERSION = /^(.*?)(\d+(?:\.\d+)*)(.*)$/s;

function tagKey(name: string): TagKey | null {
  const found = VERSION.exec(name);
  if (found === null) return null;
  const [, family, numbers, suffix] = found;
  // A family that ends in a letter other than "v" ("abc2") is not a version.
  if (family !== "" && !/(?:^|[^A-Za-z])v?$/i.test(family)) return null;
  return { family, numbers: numbers.split(".").map(Number), suffix };
}

const byText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

// Newer first: the larger number at the first difference; with equal numbers
// the longer version ("2.1.1" after "2.1" is newer), then a release before
// its pre-releases ("1.0" before "1.0-rc2" before "1.0-rc1").
function newerFirst(a: TagKey, b: TagKey): number {
  const shared = Math.min(a.numbers.length, b.numbers.length);
  for (let at = 0; at < shared; at += 1) {
    if (a.numbers[at] !== b.numbers[at]) return b.numbers[at] - a.numbers[at];
  }
  if (a.numbers.length !== b.numbers.length) return b.numbers.length - a.numbers.length;
  if (a.suffix === "" || b.suffix === "") return (a.suffix === "" ? 0 : 1) - (b.suffix === "" ? 0 : 1);
  return -a.suffix.localeCompare(b.suffix, "en", { numeric: true });
}

export function compareTags(a: string, b: string): number {
  const left = tagKey(a);
  const right = tagKey(b);
  const familyOrder = byText(left?.family ?? a, right?.family ?? b);
  if (familyOrder !== 0 || left === null || right === null) return familyOrder || byText(a, b);
  return newerFirst(left, right) || byText(a, b);
}

export const sortedTags = <T extends { displayName: string }>(tags: T[]): T[] =>
  [...tags].sort((a, b) => compareTags(a.displayName, b.displayName));
