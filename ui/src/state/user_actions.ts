// The moments the user acts on a repository: an action of any kind (a
// planned one, a stage, a commit, a step of undo or redo) is told here as it
// runs. Texts that speak of the last action (a failed commit's, "Fetch
// cancelled") follow this and go, since the next action makes them old.

import { PathFollowers } from "./path_followers";

const followers = new PathFollowers();

export function followUserActions(path: string, follower: () => void): () => void {
  return followers.follow(path, follower);
}

export function userActed(path: string): void {
  followers.tell(path);
}
