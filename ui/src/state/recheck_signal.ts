// The moments a repository's view looks again at what may have changed
// outside the program: lists that are not read on every action follow them.

import { PathFollowers } from "./path_followers";

const rechecks = new PathFollowers();
const changes = new PathFollowers();

// Every status poll and Reload.
export function followRechecks(path: string, follower: () => void): () => void {
  return rechecks.follow(path, follower);
}

export function recheck(path: string): void {
  rechecks.tell(path);
}

// A status answer that differs from the one shown (the status covers the
// repository's files, references and stash log, so a change made outside the
// program counts), and Reload.
export function followStateChanges(path: string, follower: () => void): () => void {
  return changes.follow(path, follower);
}

export function stateChanged(path: string): void {
  changes.tell(path);
}
