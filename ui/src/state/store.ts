// A small observable value: the state of one view of one repository.

import { useSyncExternalStore } from "react";

export class Store<T extends object> {
  private state: T;
  private readonly subscribers = new Set<() => void>();

  constructor(initial: T) {
    this.state = initial;
  }

  get(): T {
    return this.state;
  }

  set(change: Partial<T>): void {
    this.state = { ...this.state, ...change };
    for (const notify of [...this.subscribers]) notify();
  }

  subscribe = (notify: () => void): (() => void) => {
    this.subscribers.add(notify);
    return () => this.subscribers.delete(notify);
  };
}

export function useStore<T extends object>(store: Store<T>): T {
  return useSyncExternalStore(store.subscribe, () => store.get());
}

// One value derived from the store; the component renders again only when
// that value changes (compared with Object.is).
export function useSelected<T extends object, V>(store: Store<T>, select: (state: T) => V): V {
  return useSyncExternalStore(store.subscribe, () => select(store.get()));
}
