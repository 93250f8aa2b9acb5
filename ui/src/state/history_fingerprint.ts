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
  const headText = head.kind === "detached" ? `detached ${head.commit}` : `${head.kind} ${head.name} ${head.kind === "branch" ? (head.commit ?? "") : ""}`;
  return JSON.stringify([filter, headText, targets]);
}

// JSON text with every object's keys in order: the native side does not
// promise an order, so two equal answers may differ in it.
export function canonicalJson(value: unknown): string {
  return JSON.stringify(value, (_, inner: unknown) =>
    inner !== null && typeof inner === "object" && !Array.isArray(inner)
      ? Object.fromEntries(Object.entries(inner).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)))
      : inner,
  );
}
