// The moments a repository's view looks again at what may have changed
// outside the program (the status poll, Reload): lists that are not read on
// every action follow them.

const followers = new Map<string, Set<() => void>>();

export function followRechecks(path: string, follower: () => void): () => void {
  let set = followers.get(path);
  if (!set) {
    set = new Set();
    followers.set(path, set);
  }
  set.add(follower);
  return () => set.delete(follower);
}

export function recheck(path: string): void {
  for (const follower of [...(followers.get(path) ?? [])]) follower();
}
