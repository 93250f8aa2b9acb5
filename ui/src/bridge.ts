// The one module that talks to the native side.
//
// `invoke(name, args)` sends a named command and resolves with its JSON answer,
// or rejects with the failure's message text (a string). `listen(name, cb)`
// receives the events the native side pushes. Commands that change a
// repository run one at a time per repository path, in the order they were
// asked for. `invokeLatest` drops answers that a newer request of the same
// slot has superseded.

import type { BootstrapPayload, OpenRepositoryPayload } from "./records";

export type Arguments = Record<string, unknown>;

// What the native side offers the page: a message channel whose answers come
// back as promises.
export interface NativeChannel {
  postMessage(message: { name: string; args: Arguments }): Promise<unknown>;
}

export type Listener = (payload: unknown) => void;

export type Latest<T> = { stale: true } | { stale: false; value: T };

export const BRIDGE_UNAVAILABLE = "the native bridge is not available";

// Commands that change a repository, keyed by their `path` argument. Each
// wrapper for such a command adds its name here.
export const REPOSITORY_CHANGING_COMMANDS: ReadonlySet<string> = new Set([
  "create_worktree",
  "execute_pull",
  "initialize_repository",
  "stage_working_tree_paths",
]);

// The message text of a failed call, whatever shape the rejection took.
export function errorText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

export class Bridge {
  private readonly channel: () => NativeChannel | undefined;
  private readonly repositoryQueues = new Map<string, Promise<void>>();
  private readonly generations = new Map<string, number>();
  private readonly listeners = new Map<string, Set<Listener>>();

  constructor(channel: () => NativeChannel | undefined) {
    this.channel = channel;
  }

  invoke<T>(name: string, args: Arguments = {}): Promise<T> {
    const path = args.path;
    if (REPOSITORY_CHANGING_COMMANDS.has(name) && typeof path === "string") {
      return this.queued(path, () => this.send<T>(name, args));
    }
    return this.send<T>(name, args);
  }

  // Invokes for a slot (a view's query, say); when a newer request of the same
  // slot started before this one answered, the answer, or failure, is stale.
  async invokeLatest<T>(slot: string, name: string, args: Arguments = {}): Promise<Latest<T>> {
    const generation = (this.generations.get(slot) ?? 0) + 1;
    this.generations.set(slot, generation);
    const isCurrent = () => this.generations.get(slot) === generation;
    try {
      const value = await this.invoke<T>(name, args);
      return isCurrent() ? { stale: false, value } : { stale: true };
    } catch (reason) {
      if (!isCurrent()) return { stale: true };
      throw reason;
    }
  }

  listen(event: string, listener: Listener): () => void {
    let set = this.listeners.get(event);
    if (!set) {
      set = new Set();
      this.listeners.set(event, set);
    }
    set.add(listener);
    return () => {
      set.delete(listener);
      if (set.size === 0 && this.listeners.get(event) === set) this.listeners.delete(event);
    };
  }

  // Called by the native side with the event's name and its payload as JSON text.
  receiveEvent(event: string, payloadJson: string): void {
    const set = this.listeners.get(event);
    if (!set) return;
    const payload: unknown = JSON.parse(payloadJson);
    for (const listener of [...set]) {
      try {
        listener(payload);
      } catch (failure) {
        console.error(`listener of ${event} failed`, failure);
      }
    }
  }

  private async send<T>(name: string, args: Arguments): Promise<T> {
    const channel = this.channel();
    if (!channel) throw BRIDGE_UNAVAILABLE;
    try {
      return (await channel.postMessage({ name, args })) as T;
    } catch (reason) {
      throw errorText(reason);
    }
  }

  private queued<T>(path: string, run: () => Promise<T>): Promise<T> {
    const previous = this.repositoryQueues.get(path) ?? Promise.resolve();
    const result = previous.then(run);
    const settled = result.then(
      () => undefined,
      () => undefined,
    );
    this.repositoryQueues.set(path, settled);
    void settled.then(() => {
      if (this.repositoryQueues.get(path) === settled) this.repositoryQueues.delete(path);
    });
    return result;
  }
}

interface NativeWindow {
  webkit?: { messageHandlers?: { quorvanta?: NativeChannel } };
  __quorvantaReceiveEvent?: (event: string, payloadJson: string) => void;
}

const nativeWindow = globalThis as NativeWindow;

export const bridge = new Bridge(() => nativeWindow.webkit?.messageHandlers?.quorvanta);
nativeWindow.__quorvantaReceiveEvent = (event, payloadJson) =>
  bridge.receiveEvent(event, payloadJson);

export const invoke = bridge.invoke.bind(bridge);
export const invokeLatest = bridge.invokeLatest.bind(bridge);
export const listen = bridge.listen.bind(bridge);

// Typed commands.
export const commands = {
  bootstrapRepositoryState: () =>
    invokeLatest<BootstrapPayload>("bootstrap", "bootstrap_repository_state"),
  openRepository: (path: string) => invoke<OpenRepositoryPayload>("open_repository", { path }),
};

// The window's own services, outside the command table.
export const shell = {
  chooseFolder: (title?: string) =>
    invoke<string | null>("shell:open_dialog", { directory: true, title }),
  chooseFiles: (title?: string) =>
    invoke<string[] | null>("shell:open_dialog", { multiple: true, title }),
  chooseSavePath: (title?: string, defaultName?: string) =>
    invoke<string | null>("shell:save_dialog", { title, defaultName }),
  message: (options: {
    message: string;
    title?: string;
    kind?: "info" | "warning" | "error";
    buttons?: "ok" | "okCancel" | "yesNo";
  }) => invoke<boolean>("shell:message", options),
  exit: () => invoke<null>("shell:exit"),
  relaunch: () => invoke<null>("shell:relaunch"),
};
