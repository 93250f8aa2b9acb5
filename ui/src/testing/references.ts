// A reference record for tests: a local branch unless `change` says otherwise.

import type { RepositoryReference } from "../records";

export const testReference = (change: Partial<RepositoryReference>): RepositoryReference => ({
  fullName: "refs/heads/x",
  displayName: "x",
  kind: "branch",
  target: "c1",
  peeledTarget: null,
  upstream: null,
  ahead: 0,
  behind: 0,
  local: true,
  remoteNames: [],
  tagCreatedAt: null,
  tagAuthorName: null,
  tagAuthorEmail: null,
  headAuthoredAt: null,
  headAuthorName: null,
  headAuthorEmail: null,
  ...change,
});
