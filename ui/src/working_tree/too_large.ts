// What the working-tree diff says of a file Git did not compare because a
// side is over the size it compares (the native side's tooLarge sizes).

import type { CommitFilePatch } from "../records";

export const LARGEST_COMPARED_BYTES = 32 * 1024 * 1024;

const bytes = (count: number) => `${count.toLocaleString("en-US")} bytes`;

export function tooLargeText(sizes: NonNullable<CommitFilePatch["tooLarge"]>, staged: boolean): string {
  const [oldName, newName] = staged ? ["the committed copy", "the staged copy"] : ["the staged copy", "the working-tree file"];
  const sides = [
    sizes.oldSize === null ? null : `${oldName} is ${bytes(sizes.oldSize)}`,
    sizes.newSize === null ? null : `${newName} ${sizes.oldSize === null ? "is " : ""}${bytes(sizes.newSize)}`,
  ].filter((side): side is string => side !== null);
  return (
    `Too large to compare: ${sides.join(" and ")}. ` +
    `Files over 32 MiB (${bytes(LARGEST_COMPARED_BYTES)}) are not compared line by line.`
  );
}
