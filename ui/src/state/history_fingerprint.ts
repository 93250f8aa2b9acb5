// What the history listing depends on besides the commits themselves: the
// filter, HEAD and where every listed reference points. The listing is read
// again only when this text changes.

import type { HeadState, RepositoryReference } from "../records";

export function historyFingerprint(
  filter: string,
  head: HeadState,
  references: readonly Pick<RepositoryReference, "fullName" | "target" | "peeledTarget">[],
): string {
  const targets = references
    .map((reference) => `${reference.fullName}\u0000${reference.target}\u0000${reference.peeledTarget ?? ""}`)
    .sort();
  return JSON.stringify([filter, head, targets]);
}
