import { describe, expect, it } from "vitest";
import type { Listener } from "../bridge/invoke";
import { inputChunks, TerminalSession, type TerminalPort, type TerminalSnapshot } from "./terminal_session";

function deferred() {
  let resolve!: (value: unknown) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<unknown>((done, fail) => {
    resolve = done;
    reject = fail;
  });
  return { promise, resolve, reject };
}

// A native side that records what it was asked and holds each start until
// the test answers it.
function fakePort() {
  const listeners = new Map<string, Set<Listener>>();
  const calls: string[] = [];
  const starts: { sessionId: string; answer: ReturnType<typeof deferred> }[] = [];
  const writes: string[] = [];
  const port: TerminalPort = {
    listen(event, listener) {
      calls.push(`listen ${event}`);
      const set = listeners.get(event) ?? new Set();
      set.add(listener);
      listeners.set(event, set);
      return () => set.delete(listener);
    },
    outputEvent: (sessionId) => `out:${sessionId}`,
    start(sessionId, cwd, program) {
      calls.push(`start ${sessionId} ${cwd} ${program.kind === "shell" ? program.shellPath : program.agent}`);
      const answer = deferred();
      starts.push({ sessionId, answer });
      return answer.promise;
    },
    async write(_sessionId, input) {
      writes.push(input);
      return null;
    },
    async resize(sessionId, cols, rows) {
      calls.push(`resize ${sessionId} ${cols}x${rows}`);
      return null;
    },
    async stop(sessionId) {
      calls.push(`stop ${sessionId}`);
      return null;
    },
  };
  const emit = (sessionId: string, data: string, exited = false) => {
    for (const listener of listeners.get(`out:${sessionId}`) ?? []) listener({ sessionId, data, exited });
  };
  return { port, calls, starts, writes, emit };
}

function session(fake: ReturnType<typeof fakePort>) {
  const output: string[] = [];
  const states: TerminalSnapshot[] = [];
  const terminal = new TerminalSession(fake.port, "/repo", { kind: "shell", shellPath: "/bin/bash" }, {
    output: (data) => output.push(data),
    changed: (snapshot) => states.push(snapshot),
  });
  return { terminal, output, states };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("TerminalSession", () => {
  it("listens to its output before starting and shows output sent before the start answered", async () => {
    const fake = fakePort();
    const { terminal, output } = session(fake);
    const started = terminal.start();
    const id = fake.starts[0].sessionId;
    expect(fake.calls.slice(0, 2)).toEqual([`listen out:${id}`, `start ${id} /repo /bin/bash`]);
    fake.emit(id, "$ ");
    fake.starts[0].answer.resolve(null);
    await started;
    expect(output).toEqual(["$ "]);
    expect(terminal.state.status).toBe("running");
  });

  it("keeps an end that arrived before the start answered", async () => {
    const fake = fakePort();
    const { terminal } = session(fake);
    const started = terminal.start();
    fake.emit(fake.starts[0].sessionId, "bye", true);
    fake.starts[0].answer.resolve(null);
    await started;
    expect(terminal.state.status).toBe("exited");
  });

  it("reports a failed start with the native message and stops listening", async () => {
    const fake = fakePort();
    const { terminal, output } = session(fake);
    const started = terminal.start();
    fake.starts[0].answer.reject("Terminal working directory does not exist: /repo");
    await started;
    expect(terminal.state).toEqual({ status: "failed", error: "Terminal working directory does not exist: /repo" });
    fake.emit(fake.starts[0].sessionId, "late");
    expect(output).toEqual([]);
  });

  it("restarts under a new session ID, stops the old one, and ignores the old one's late events", async () => {
    const fake = fakePort();
    const { terminal, output } = session(fake);
    const first = terminal.start();
    fake.starts[0].answer.resolve(null);
    await first;
    const oldId = fake.starts[0].sessionId;
    fake.emit(oldId, "", true);
    expect(terminal.state.status).toBe("exited");

    const second = terminal.start();
    const newId = fake.starts[1].sessionId;
    expect(newId).not.toBe(oldId);
    expect(fake.calls).toContain(`stop ${oldId}`);
    fake.starts[1].answer.resolve(null);
    await second;
    fake.emit(oldId, "old output", true);
    expect(terminal.state.status).toBe("running");
    fake.emit(newId, "new output");
    expect(output).toEqual(["new output"]);
  });

  it("sends the fitted size once running, and again only when it changes", async () => {
    const fake = fakePort();
    const { terminal } = session(fake);
    const started = terminal.start();
    terminal.resize(80, 24);
    const id = fake.starts[0].sessionId;
    expect(fake.calls.some((call) => call.startsWith("resize"))).toBe(false);
    fake.starts[0].answer.resolve(null);
    await started;
    await settle();
    terminal.resize(80, 24);
    terminal.resize(100, 30);
    await settle();
    expect(fake.calls.filter((call) => call.startsWith("resize"))).toEqual([`resize ${id} 80x24`, `resize ${id} 100x30`]);
  });

  it("writes input in order, and none before running or after the end", async () => {
    const fake = fakePort();
    const { terminal } = session(fake);
    const started = terminal.start();
    terminal.input("lost");
    fake.starts[0].answer.resolve(null);
    await started;
    terminal.input("echo ");
    terminal.input("hi\r");
    await settle();
    fake.emit(fake.starts[0].sessionId, "", true);
    terminal.input("after");
    await settle();
    expect(fake.writes).toEqual(["echo ", "hi\r"]);
  });

  it("stops the session and its events when the tab closes", async () => {
    const fake = fakePort();
    const { terminal, output } = session(fake);
    const started = terminal.start();
    fake.starts[0].answer.resolve(null);
    await started;
    const id = fake.starts[0].sessionId;
    terminal.dispose();
    fake.emit(id, "late");
    expect(output).toEqual([]);
    expect(fake.calls).toContain(`stop ${id}`);
  });
});

describe("inputChunks", () => {
  it.each([
    { text: "", max: 4, chunks: [] },
    { text: "abcd", max: 4, chunks: ["abcd"] },
    { text: "abcdefghij", max: 4, chunks: ["abcd", "efgh", "ij"] },
    // "é" is two bytes and "😀" four: no piece cuts a character.
    { text: "aéé", max: 4, chunks: ["aé", "é"] },
    { text: "😀😀a", max: 5, chunks: ["😀", "😀a"] },
  ])("splits $text at $max bytes", ({ text, max, chunks }) => {
    expect(inputChunks(text, max)).toEqual(chunks);
  });
});
