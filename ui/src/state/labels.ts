// Reference labels of commits, rebuilt from a reference listing: used to
// refresh the labels of rows already shown when the remote tags change.

import type { CommitReferenceLabel, ReferenceKind, RepositoryReference } from "../records";

const KIND_ORDER: Record<ReferenceKind, number> = { branch: 0, remote: 1, tag: 2 };

const bytewise = (a: string, b: string) => {
  const left = new TextEncoder().encode(a);
  const right = new TextEncoder().encode(b);
  for (let i = 0; i < Math.min(left.length, right.length); i += 1) {
    if (left[i] !== right[i]) return left[i] - right[i];
  }
  return left.length - right.length;
};

// Commit id → its labels, each commit's list ordered branch, remote, tag and
// then by name; an annotated tag labels the commit it points at.
export function labelMap(references: RepositoryReference[]): Map<string, CommitReferenceLabel[]> {
  const map = new Map<string, CommitReferenceLabel[]>();
  for (const reference of references) {
    const key = reference.peeledTarget ?? reference.target;
    const label: CommitReferenceLabel = {
      kind: reference.kind,
      name: reference.displayName,
      local: reference.local,
      remoteNames: reference.remoteNames,
      upstream: reference.upstream,
      ahead: reference.ahead,
      behind: reference.behind,
    };
    const list = map.get(key);
    if (list) list.push(label);
    else map.set(key, [label]);
  }
  for (const list of map.values()) {
    list.sort((a, b) => KIND_ORDER[a.kind] - KIND_ORDER[b.kind] || bytewise(a.name, b.name));
  }
  return map;
}
