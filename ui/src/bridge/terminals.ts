import { invoke } from "./invoke";

// The console's terminals. A session's output arrives as the event
// `terminalOutputEvent(sessionId)`; listen to it before starting the session.
export interface TerminalOutputPayload {
  sessionId: string;
  data: string;
  exited: boolean;
}

export interface TerminalShell {
  name: string;
  path: string;
}

export interface TerminalShellDiscovery {
  shells: TerminalShell[];
  defaultShell: string;
}

export const terminalOutputEvent = (sessionId: string) => `quorvanta:terminal-output:${sessionId}`;

// What runs in a terminal: a coding agent somewhere under its shell (with
// that process's command line and ID), the shell alone, or not known.
export interface TerminalProcessInfo {
  kind: "claude" | "codex" | "shell" | "unknown";
  command: string;
  pid: number | null;
}

export const terminals = {
  listShells: () => invoke<TerminalShellDiscovery>("list_installed_terminal_shells"),
  processInfo: (sessionId: string) => invoke<TerminalProcessInfo>("query_terminal_process", { sessionId }),
  start: (sessionId: string, cwd: string, shellPath: string) =>
    invoke<null>("start_terminal_session", { sessionId, cwd, shellPath }),
  write: (sessionId: string, input: string) => invoke<null>("write_terminal_input", { sessionId, input }),
  resize: (sessionId: string, cols: number, rows: number) =>
    invoke<null>("resize_terminal_session", { sessionId, cols, rows }),
  stop: (sessionId: string) => invoke<null>("stop_terminal_session", { sessionId }),
};
