// One terminal tab of the console: the native session behind it, its output,
// input and size, its end and its restart. The rendering (xterm) is the
// view's; this holds what can go wrong in between.
//
// Every start uses a fresh session ID, so a late event of the session a
// restart replaced can never write into, or end, the new one.

import type { AgentName } from "../bridge/agent_sessions";
import type { Listener } from "../bridge/invoke";
import type { TerminalOutputPayload } from "../bridge/terminals";

// The native side refuses a write above this many bytes; a paste is sent
// in pieces no larger.
export const MAX_INPUT_BYTES = 1_048_576;

// What a terminal runs: a login shell (empty path: the user's shell) or an
// agent's own program, resuming one of its sessions when given.
export type TerminalProgram =
  | { kind: "shell"; shellPath: string }
  | { kind: "agent"; agent: AgentName; resumeSessionId: string | null };

export interface TerminalPort {
  listen(event: string, listener: Listener): () => void;
  outputEvent(sessionId: string): string;
  start(sessionId: string, cwd: string, program: TerminalProgram): Promise<unknown>;
  write(sessionId: string, input: string): Promise<unknown>;
  resize(sessionId: string, cols: number, rows: number): Promise<unknown>;
  stop(sessionId: string): Promise<unknown>;
}

export type TerminalStatus = "starting" | "running" | "exited" | "failed";

export interface TerminalSnapshot {
  status: TerminalStatus;
  error: string | null;
}

export interface TerminalSink {
  output(data: string): void;
  changed(snapshot: TerminalSnapshot): void;
}

let lastSession = 0;

function freshSessionId(): string {
  lastSession += 1;
  const random = Math.floor(Math.random() * 0x100000000).toString(16);
  return `term-${Date.now().toString(36)}-${lastSession}-${random}`;
}

function isOutput(payload: unknown): payload is TerminalOutputPayload {
  if (typeof payload !== "object" || payload === null) return false;
  const value = payload as Record<string, unknown>;
  return typeof value.sessionId === "string" && typeof value.data === "string" && typeof value.exited === "boolean";
}

// Splits `text` into pieces of at most `maxBytes` UTF-8 bytes without
// cutting a character in two.
export function inputChunks(text: string, maxBytes = MAX_INPUT_BYTES): string[] {
  const encoder = new TextEncoder();
  if (encoder.encode(text).length <= maxBytes) return text === "" ? [] : [text];
  const chunks: string[] = [];
  let current = "";
  let bytes = 0;
  for (const character of text) {
    const size = encoder.encode(character).length;
    if (bytes + size > maxBytes && current !== "") {
      chunks.push(current);
      current = "";
      bytes = 0;
    }
    current += character;
    bytes += size;
  }
  if (current !== "") chunks.push(current);
  return chunks;
}

export function errorMessage(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

export class TerminalSession {
  private sessionId: string | null = null;
  private unlisten: (() => void) | null = null;
  private snapshot: TerminalSnapshot = { status: "starting", error: null };
  private size: { cols: number; rows: number } | null = null;
  // Input is written one piece after another, in the order it was typed.
  private pending: Promise<void> = Promise.resolve();
  private disposed = false;

  constructor(
    private readonly port: TerminalPort,
    readonly cwd: string,
    readonly program: TerminalProgram,
    private readonly sink: TerminalSink,
  ) {}

  get state(): TerminalSnapshot {
    return this.snapshot;
  }

  get id(): string | null {
    return this.sessionId;
  }

  // Starts the shell (again, after an end): the output listener is in place
  // before the native side can send anything.
  async start(): Promise<void> {
    if (this.disposed) return;
    const previous = this.sessionId;
    this.unlisten?.();
    const sessionId = freshSessionId();
    this.sessionId = sessionId;
    this.unlisten = this.port.listen(this.port.outputEvent(sessionId), (payload) => this.receive(sessionId, payload));
    this.update({ status: "starting", error: null });
    if (previous !== null) void this.port.stop(previous).catch(() => undefined);
    try {
      await this.port.start(sessionId, this.cwd, this.program);
    } catch (reason) {
      if (this.sessionId !== sessionId) return;
      this.unlisten?.();
      this.unlisten = null;
      this.update({ status: "failed", error: errorMessage(reason) });
      return;
    }
    if (this.sessionId !== sessionId || this.snapshot.status !== "starting") return;
    this.update({ status: "running", error: null });
    if (this.size !== null) void this.sendSize(sessionId, this.size);
  }

  input(text: string): void {
    const sessionId = this.sessionId;
    if (sessionId === null || this.snapshot.status !== "running") return;
    for (const chunk of inputChunks(text)) {
      this.pending = this.pending.then(async () => {
        if (this.sessionId !== sessionId) return;
        try {
          await this.port.write(sessionId, chunk);
        } catch (reason) {
          if (this.sessionId === sessionId) this.update({ ...this.snapshot, error: errorMessage(reason) });
        }
      });
    }
  }

  // The size the view fits; sent now when running, else once it runs.
  resize(cols: number, rows: number): void {
    if (cols < 1 || rows < 1) return;
    const size = { cols: Math.min(cols, 1000), rows: Math.min(rows, 1000) };
    if (this.size?.cols === size.cols && this.size.rows === size.rows) return;
    this.size = size;
    if (this.sessionId !== null && this.snapshot.status === "running") void this.sendSize(this.sessionId, size);
  }

  // Stops the shell and lets go of its events; the tab is closed.
  dispose(): void {
    this.disposed = true;
    this.unlisten?.();
    this.unlisten = null;
    const sessionId = this.sessionId;
    this.sessionId = null;
    if (sessionId !== null) void this.port.stop(sessionId).catch(() => undefined);
  }

  private async sendSize(sessionId: string, size: { cols: number; rows: number }): Promise<void> {
    try {
      await this.port.resize(sessionId, size.cols, size.rows);
    } catch (reason) {
      if (this.sessionId === sessionId) this.update({ ...this.snapshot, error: errorMessage(reason) });
    }
  }

  private receive(sessionId: string, payload: unknown): void {
    if (this.sessionId !== sessionId || !isOutput(payload) || payload.sessionId !== sessionId) return;
    if (payload.data !== "") this.sink.output(payload.data);
    if (payload.exited) this.update({ status: "exited", error: null });
  }

  private update(snapshot: TerminalSnapshot): void {
    this.snapshot = snapshot;
    this.sink.changed(snapshot);
  }
}
