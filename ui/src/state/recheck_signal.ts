// The moments a repository's view looks again at what may have changed
// outside the program (the status poll, Reload): lists that are not read on
// every action follow them.

import { PathFollowers } from "./path_followers";

const followers = new PathFollowers();

export function followRechecks(path: string, follower: () => void): () => void {
  return followers.follow(path, follower);
}

export function recheck(path: string): void {
  followers.tell(path);
}
