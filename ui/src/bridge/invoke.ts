// The one module that talks to the native side; the modules beside it wrap
// its calls in typed commands, one module per area.
//
// `invoke(name, args)` sends a named command and resolves with its JSON answer,
// or rejects with the failure's message text (a string). `listen(name, cb)`
// receives the events the native side pushes. Commands that change a
// repository run in the order they were asked for, one at a time per part of
// the repository they change (repository_lanes.ts): a stage does not wait for
// a fetch's network part, which changes remote references only. `invokeLatest` drops answers that a newer request of the same
// slot has superseded; `invokeGeneration` does the same for the commands that
// take a `generation` number and echo it in their answer. `invokeShared`,
// and `invokeLatest` within its slot, let a read asked for again while the
// same read is on its way share its answer (shared_reads.ts).

import { lanesOf, type Waiting } from "./repository_lanes";
import { readKey, SharedReads } from "./shared_reads";

export type Arguments = Record<string, unknown>;

// What the native side offers the page: a message channel whose answers come
// back as promises.
export interface NativeChannel {
  postMessage(message: { name: string; args: Arguments; token?: string }): Promise<unknown>;
}

export type Listener = (payload: unknown) => void;

export type Latest<T> = { stale: true } | { stale: false; value: T };

export const BRIDGE_UNAVAILABLE = "the native bridge is not available";

// The read whose answer says what state its repository is in.
const STATUS_READ = "query_working_tree_status";

// Commands that change a repository, keyed by their `path` argument. Each
// wrapper for such a command adds its name here.
export const REPOSITORY_CHANGING_COMMANDS: ReadonlySet<string> = new Set([
  "add_remote",
  "add_working_tree_path_to_gitignore",
  "apply_conflict_resolution",
  "apply_stash",
  "apply_working_tree_hunk",
  "apply_working_tree_line",
  "begin_commit_reorder_session",
  "change_branch_upstream",
  "cleanup_stale_interactive_rebase_plan_state",
  "commit_working_tree",
  "create_branch",
  "create_staged_stash",
  "create_stash",
  "create_tag",
  "create_unstaged_stash",
  "create_worktree",
  "create_worktree_directory",
  "create_worktree_file",
  "delete_branch",
  "delete_branch_and_worktree",
  "delete_remote_branch",
  "delete_remote_tag",
  "delete_stash",
  "delete_tag",
  "delete_worktree_entry",
  "discard_all_working_tree_changes",
  "discard_working_tree_path",
  "edit_commit_message",
  "edit_working_tree_line",
  "execute_branch_checkout",
  "execute_branch_upstream_reset",
  "execute_cherry_pick",
  "execute_cherry_pick_selection",
  "execute_commit_checkout",
  "execute_commit_reorder",
  "execute_drop_commit",
  "execute_fast_forward",
  "execute_interactive_rebase_action",
  "execute_interactive_rebase_todo",
  "execute_merge",
  "execute_merge_into_branch",
  "execute_operation_recovery",
  "execute_pull",
  "execute_push",
  "execute_rebase",
  "execute_rebase_branch",
  "execute_rebase_selection",
  "execute_redo_action",
  "execute_reset",
  "execute_revert",
  "execute_stack_push",
  "execute_undo_action",
  "fetch_all_remotes",
  "finish_commit_reorder_session",
  "force_push_branch_with_lease",
  "initialize_repository",
  "merge_working_tree_line_with_next",
  "merge_working_tree_line_with_previous",
  "move_working_tree_line",
  "move_worktree_changes",
  "open_merge_tool",
  "pop_stash",
  "prune_stale_worktree",
  "pull_branch",
  "pull_local_branch",
  "push_branch",
  "push_scoped_tags",
  "push_tag",
  "push_tags_on_commit",
  "push_workflow_branch",
  "reconcile_upstream_tags",
  "remove_remote",
  "remove_worktree",
  "rename_branch",
  "rename_stash",
  "rename_tag",
  "rename_worktree_entry",
  "reset_existing_branch",
  "split_working_tree_line",
  "squash_commits",
  "stage_all_working_tree_changes",
  "stage_working_tree_paths",
  "unstage_working_tree_paths",
  "untrack_working_tree_paths",
  "update_remote",
]);

// The repositories a repository-changing command changes: its `path`, and for
// a move of changes between worktrees also the `destination`.
export function changedRepositories(name: string, args: Arguments): string[] {
  if (!REPOSITORY_CHANGING_COMMANDS.has(name)) return [];
  const paths = [args.path, name === "move_worktree_changes" ? args.destination : undefined];
  return [...new Set(paths.filter((path): path is string => typeof path === "string"))];
}

// The message text of a failed call, whatever shape the rejection took.
// A run the user cancelled answers this text first: its own outcome, not a
// failure.
const CANCELLED_TEXT = "Git operation cancelled.";
export const wasCancelled = (failure: string): boolean => failure.startsWith(CANCELLED_TEXT);

export function errorText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

// A queued command's turn on one lane of a repository: settled once it has.
interface Turn {
  settled: Promise<void>;
  name: string;
}

export class Bridge {
  private readonly channel: () => NativeChannel | undefined;
  private readonly repositoryQueues = new Map<string, Turn>();
  private readonly waitingListeners = new Set<(waiting: Waiting) => void>();
  private readonly shared = new SharedReads();
  private readonly generations = new Map<string, number>();
  private lastGeneration = 0;
  private readonly listeners = new Map<string, Set<Listener>>();

  constructor(channel: () => NativeChannel | undefined) {
    this.channel = channel;
  }

  invoke<T>(name: string, args: Arguments = {}): Promise<T> {
    const paths = changedRepositories(name, args);
    if (paths.length === 0) return this.send<T>(name, args);
    this.shared.changed(paths);
    const result = this.queued(paths, name, () => this.send<T>(name, args));
    const settled = () => this.shared.changed(paths);
    result.then(settled, settled);
    return result;
  }

  // A read that callers asking for the same one while it is on its way share.
  invokeShared<T>(name: string, args: Arguments = {}): Promise<T> {
    const identity = readKey(name, args);
    return this.shared.share(identity, identity, args.path, () => this.invoke<T>(name, args));
  }

  // Invokes for a slot (a view's query, say); when a newer request of the same
  // slot started before this one answered, the answer, or failure, is stale.
  // The same request asked for again while it is on its way shares its answer.
  invokeLatest<T>(slot: string, name: string, args: Arguments = {}): Promise<Latest<T>> {
    return this.shared.share(slot, readKey(name, args), args.path, () => this.latest<T>(slot, name, args));
  }

  private async latest<T>(slot: string, name: string, args: Arguments): Promise<Latest<T>> {
    const { isCurrent } = this.begin(slot);
    try {
      const value = await this.invoke<T>(name, args);
      return isCurrent() ? { stale: false, value } : { stale: true };
    } catch (reason) {
      if (!isCurrent()) return { stale: true };
      throw reason;
    }
  }

  // Sends the command with a fresh `generation` number for the slot. The
  // answer is current only while no newer request of the slot has started
  // and its echoed `generation` is the one sent; a failure is passed on only
  // while current.
  async invokeGeneration<T extends { generation: number }>(
    slot: string,
    name: string,
    args: Arguments,
  ): Promise<Latest<T>> {
    const { generation, isCurrent } = this.begin(slot);
    // Another request of the slot: the read on its way is not shared.
    this.shared.drop(slot);
    try {
      const value = await this.invoke<T>(name, { ...args, generation });
      this.observeStatus(name, args, value);
      return isCurrent() && value.generation === generation
        ? { stale: false, value }
        : { stale: true };
    } catch (reason) {
      if (!isCurrent()) return { stale: true };
      throw reason;
    }
  }

  // What a status read saw of its repository, current or not: a change since
  // the last one ends the sharing of every read sent before it.
  private observeStatus(name: string, args: Arguments, value: unknown): void {
    if (name !== STATUS_READ || typeof args.path !== "string") return;
    const fingerprint = (value as { fingerprint?: unknown }).fingerprint;
    if (typeof fingerprint === "string") this.shared.observed(args.path, fingerprint);
  }

  // Shares no read already on its way: their answers may never come (a test
  // replaced the native side).
  unshareReads(): void {
    this.shared.dropAll();
  }

  // Makes every answer still outstanding for the slot stale.
  forget(slot: string): void {
    this.begin(slot);
    this.shared.drop(slot);
  }

  // Starts a new generation of the slot. One counter serves every slot, so a
  // slot's generations only grow, whichever of the above started them.
  private begin(slot: string): { generation: number; isCurrent: () => boolean } {
    this.lastGeneration += 1;
    const generation = this.lastGeneration;
    this.generations.set(slot, generation);
    return { generation, isCurrent: () => this.generations.get(slot) === generation };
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

  // Told when a command waits for another of its repository, and when it
  // stops waiting (`behind` null).
  onWaiting(listener: (waiting: Waiting) => void): () => void {
    this.waitingListeners.add(listener);
    return () => this.waitingListeners.delete(listener);
  }

  private tellWaiting(waiting: Waiting): void {
    for (const listener of [...this.waitingListeners]) listener(waiting);
  }

  // Runs after every command queued before it on any lane it holds of
  // `paths`, and holds each of those lanes until it has settled.
  private queued<T>(paths: string[], name: string, run: () => Promise<T>): Promise<T> {
    const keys = paths.flatMap((path) => lanesOf(name).map((lane) => `${path}\u0000${lane}`));
    const before = keys.map((key) => this.repositoryQueues.get(key)).filter((turn): turn is Turn => turn !== undefined);
    let previous: Promise<unknown> = Promise.all(before.map((turn) => turn.settled));
    if (before.length > 0) {
      const waiting = { paths, command: name, behind: before[before.length - 1].name };
      this.tellWaiting(waiting);
      previous = previous.then(() => this.tellWaiting({ ...waiting, behind: null }));
    }
    const result = previous.then(run);
    const settled = result.then(
      () => undefined,
      () => undefined,
    );
    const turn = { settled, name };
    for (const key of keys) this.repositoryQueues.set(key, turn);
    void settled.then(() => {
      for (const key of keys) {
        if (this.repositoryQueues.get(key) === turn) this.repositoryQueues.delete(key);
      }
    });
    return result;
  }
}

// The window's reply to a message: the answer, or the number of a call whose
// answer the window delivers later through `receiveAnswer`.
type WindowReply = { quorvantaAnswer: unknown } | { quorvantaCall: number };

function isWindowReply(reply: unknown): reply is WindowReply {
  return typeof reply === "object" && reply !== null && ("quorvantaAnswer" in reply || "quorvantaCall" in reply);
}

interface Settlement {
  ok: boolean;
  text: string;
}

// The window's message handler as a `NativeChannel`: a command that answers
// at once comes back in the reply, any other one as a later delivery of its
// call number with the answer's JSON text or the failure's message.
export class WindowChannel implements NativeChannel {
  private readonly handler: () => NativeChannel | undefined;
  private readonly waiting = new Map<number, (settlement: Settlement) => void>();
  // Deliveries that came before their reply was read.
  private readonly early = new Map<number, Settlement>();

  constructor(handler: () => NativeChannel | undefined) {
    this.handler = handler;
  }

  available(): boolean {
    return this.handler() !== undefined;
  }

  async postMessage(message: { name: string; args: Arguments }): Promise<unknown> {
    const handler = this.handler();
    if (!handler) throw BRIDGE_UNAVAILABLE;
    const token = nativeWindow.__quorvantaBridgeToken;
    const reply = await handler.postMessage(token === undefined ? message : { ...message, token });
    // A handler that answers directly (a test's stand-in) gives the answer itself.
    if (!isWindowReply(reply)) return reply;
    if (!("quorvantaCall" in reply)) return reply.quorvantaAnswer;
    const settlement = await this.settlementOf(reply.quorvantaCall);
    if (!settlement.ok) throw settlement.text;
    return JSON.parse(settlement.text) as unknown;
  }

  // Called by the native side with a later answer.
  receiveAnswer(call: number, ok: boolean, text: string): void {
    const settle = this.waiting.get(call);
    if (!settle) {
      this.early.set(call, { ok, text });
      return;
    }
    this.waiting.delete(call);
    settle({ ok, text });
  }

  private settlementOf(call: number): Promise<Settlement> {
    const arrived = this.early.get(call);
    if (arrived) {
      this.early.delete(call);
      return Promise.resolve(arrived);
    }
    return new Promise((resolve) => this.waiting.set(call, resolve));
  }
}

interface NativeWindow {
  webkit?: { messageHandlers?: { quorvanta?: NativeChannel } };
  // Given to the interface's top frame by the window; every call carries it.
  __quorvantaBridgeToken?: string;
  __quorvantaReceiveEvent?: (event: string, payloadJson: string) => void;
  __quorvantaReceiveAnswer?: (call: number, ok: boolean, text: string) => void;
}

const nativeWindow = globalThis as NativeWindow;

const windowChannel = new WindowChannel(() => nativeWindow.webkit?.messageHandlers?.quorvanta);
export const bridge = new Bridge(() => (windowChannel.available() ? windowChannel : undefined));
nativeWindow.__quorvantaReceiveEvent = (event, payloadJson) =>
  bridge.receiveEvent(event, payloadJson);
nativeWindow.__quorvantaReceiveAnswer = (call, ok, text) => windowChannel.receiveAnswer(call, ok, text);

export const invoke = bridge.invoke.bind(bridge);
export const invokeLatest = bridge.invokeLatest.bind(bridge);
export const invokeShared = bridge.invokeShared.bind(bridge);
export const listen = bridge.listen.bind(bridge);

export const invokeGeneration = bridge.invokeGeneration.bind(bridge);
export const forget = bridge.forget.bind(bridge);
