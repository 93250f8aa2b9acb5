// Listeners kept per repository path: each is told, in the order it began to
// follow, until it stops (the function `follow` answers).

export class PathFollowers<Arguments extends unknown[] = []> {
  private readonly followers = new Map<string, Set<(...args: Arguments) => void>>();

  follow(path: string, follower: (...args: Arguments) => void): () => void {
    let set = this.followers.get(path);
    if (!set) {
      set = new Set();
      this.followers.set(path, set);
    }
    set.add(follower);
    return () => set.delete(follower);
  }

  tell(path: string, ...args: Arguments): void {
    for (const follower of [...(this.followers.get(path) ?? [])]) follower(...args);
  }
}
