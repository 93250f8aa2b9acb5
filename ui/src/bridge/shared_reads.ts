// Reads asked for again while the same read is on its way share its answer:
// opening a repository asks several views for the same list at once, and
// each would otherwise read it anew. A read is shared only while no command
// that changes its repository was sent or has settled since it was sent, and
// no status read saw the repository change since (made outside this program
// too), so an answer never hides a change this program made or has seen.

// Object keys in order, so equal arguments give equal text.
export function readKey(name: string, args: Record<string, unknown>): string {
  return `${name}\u0000${JSON.stringify(args, (_, inner: unknown) =>
    inner !== null && typeof inner === "object" && !Array.isArray(inner)
      ? Object.fromEntries(Object.entries(inner).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)))
      : inner,
  )}`;
}

interface Running {
  identity: string;
  mark: number;
  answer: Promise<unknown>;
}

export class SharedReads {
  // Per repository path: how many of its changing commands were sent or settled.
  private readonly changes = new Map<string, number>();
  // Per slot: the read on its way.
  private readonly running = new Map<string, Running>();
  // Per repository path: the state its last status read saw.
  private readonly seen = new Map<string, string>();

  // A command that changes these repositories was sent, or has settled.
  changed(paths: readonly string[]): void {
    for (const path of paths) this.changes.set(path, (this.changes.get(path) ?? 0) + 1);
  }

  // A status read of `path` saw the repository in this state (its
  // fingerprint): when that differs from the state seen before, the
  // repository changed, and no read sent before is shared any more.
  observed(path: string, fingerprint: string): void {
    const before = this.seen.get(path);
    this.seen.set(path, fingerprint);
    if (before !== undefined && before !== fingerprint) this.changed([path]);
  }

  // The slot's read on its way when it is the same read (`identity`) and no
  // change to `path` came since it was sent; otherwise a new one, `start()`.
  share<T>(slot: string, identity: string, path: unknown, start: () => Promise<T>): Promise<T> {
    const mark = typeof path === "string" ? (this.changes.get(path) ?? 0) : 0;
    const running = this.running.get(slot);
    if (running !== undefined && running.identity === identity && running.mark === mark) {
      return running.answer as Promise<T>;
    }
    const answer = start();
    const entry: Running = { identity, mark, answer };
    this.running.set(slot, entry);
    const done = () => {
      if (this.running.get(slot) === entry) this.running.delete(slot);
    };
    answer.then(done, done);
    return answer;
  }

  // The slot's read is not shared any more.
  drop(slot: string): void {
    this.running.delete(slot);
  }

  // No read on its way is shared any more (the native side was replaced).
  dropAll(): void {
    this.running.clear();
  }
}
