// A native channel for tests whose calls stay pending until the test settles them.

import { afterEach, beforeEach, expect } from "vitest";
import { bridge, type Arguments, type NativeChannel } from "../bridge/invoke";

export interface PendingCall {
  name: string;
  args: Arguments;
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

export class FakeChannel implements NativeChannel {
  calls: PendingCall[] = [];

  postMessage(message: { name: string; args: Arguments }): Promise<unknown> {
    return new Promise((resolve, reject) => this.calls.push({ ...message, resolve, reject }));
  }

  sent(): string[] {
    return this.calls.map((call) => `${call.name} ${JSON.stringify(call.args)}`);
  }

  // The pending call sent as `text` ("name {args}").
  call(text: string): PendingCall {
    const found = this.calls.find((call) => `${call.name} ${JSON.stringify(call.args)}` === text);
    if (!found) throw new Error(`not sent: ${text}`);
    return found;
  }

  last(): PendingCall {
    const call = this.calls.at(-1);
    if (!call) throw new Error("nothing sent");
    return call;
  }

  // Answers the last call with `value`, echoing its generation when it had one.
  answerLast(value: Record<string, unknown>): void {
    const call = this.last();
    call.resolve("generation" in call.args ? { ...value, generation: call.args.generation } : value);
  }
}

// Lets every settled promise run its continuations.
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

// Installs a fresh FakeChannel as the native channel around each test of the
// file; `channel()` is the current one.
export function useFakeChannel(): () => FakeChannel {
  let current = new FakeChannel();
  beforeEach(() => {
    current = new FakeChannel();
    (globalThis as { webkit?: unknown }).webkit = { messageHandlers: { quorvanta: current } };
    // The last test's reads still on their way will never be answered.
    bridge.unshareReads();
  });
  afterEach(() => {
    delete (globalThis as { webkit?: unknown }).webkit;
  });
  return () => current;
}

// Answers the calls the code under test sends, one after the other: each
// must be the newest call and have the given name.
export async function answerInTurn(channel: FakeChannel, calls: [name: string, answer: unknown, fails?: boolean][]) {
  for (const [name, answer, fails] of calls) {
    await settle();
    const call = channel.last();
    expect(call.name).toBe(name);
    if (fails) call.reject(answer);
    else call.resolve(answer);
  }
}
