// The console's terminal tabs, each bound to the worktree it was opened in.
// A tab keeps its terminal (screen and scrollback) while the console shows
// something else, so output that arrives meanwhile is there when it returns.
// A tab in which Claude Code or Codex runs takes the agent's title and is
// linked to the agent's own session once its file appears.

import { FitAddon } from "@xterm/addon-fit";
import { Terminal } from "@xterm/xterm";
import { agentSessions } from "../bridge/agent_sessions";
import { errorText, listen } from "../bridge/invoke";
import { terminalOutputEvent, terminals, type TerminalShellDiscovery } from "../bridge/terminals";
import { linkAgentSession } from "../agents/agent_panel_store";
import { Store, useStore } from "../state/store";
import { AgentTabWatch, NO_AGENT, type AgentTabState } from "./agent_tab_watch";
import { TerminalSession, type TerminalProgram, type TerminalSnapshot } from "./terminal_session";

export interface TerminalTab extends TerminalSnapshot, AgentTabState {
  key: number;
  cwd: string;
  // The agent's name while one runs in the tab, else the program's.
  title: string;
  programTitle: string;
}

// What the console shows for a worktree: its Git operation log, its agent
// sessions, its GitHub repository or one of its terminals.
export type ConsoleView = "log" | "agents" | "github" | number;

export interface TerminalTabsState {
  tabs: TerminalTab[];
  views: Record<string, ConsoleView>;
  shells: TerminalShellDiscovery | null;
  shellsError: string | null;
}

export const terminalTabsStore = new Store<TerminalTabsState>({ tabs: [], views: {}, shells: null, shellsError: null });
export const useTerminalTabs = () => useStore(terminalTabsStore);

export interface LiveTerminal {
  session: TerminalSession;
  terminal: Terminal;
  fit: FitAddon;
  watch: AgentTabWatch;
  watchTimer: ReturnType<typeof setInterval>;
}

const live = new Map<number, LiveTerminal>();
let lastKey = 0;

// How often a running tab is asked what runs in it (one `ps` each time).
export const AGENT_WATCH_MS = 2000;

const agentTabPort = {
  processInfo: terminals.processInfo,
  latest: agentSessions.latest,
  now: () => Date.now(),
};


export const liveTerminal = (key: number) => live.get(key);

const port = {
  listen,
  outputEvent: terminalOutputEvent,
  start: (sessionId: string, cwd: string, program: TerminalProgram) =>
    program.kind === "shell"
      ? terminals.start(sessionId, cwd, program.shellPath)
      : agentSessions.startInTerminal(sessionId, cwd, program.agent, program.resumeSessionId),
  write: terminals.write,
  resize: terminals.resize,
  stop: terminals.stop,
};

function cssColour(name: string, fallback: string): string {
  const value = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  return value === "" ? fallback : value;
}

function updateTab(key: number, change: Partial<TerminalTab>) {
  terminalTabsStore.set({
    tabs: terminalTabsStore.get().tabs.map((tab) => (tab.key === key ? { ...tab, ...change } : tab)),
  });
}

export function consoleView(cwd: string | null): ConsoleView {
  if (cwd === null) return "log";
  const view = terminalTabsStore.get().views[cwd] ?? "log";
  if (typeof view === "string" || terminalTabsStore.get().tabs.some((tab) => tab.key === view && tab.cwd === cwd)) return view;
  return "log";
}

export function showConsoleView(cwd: string, view: ConsoleView) {
  terminalTabsStore.set({ views: { ...terminalTabsStore.get().views, [cwd]: view } });
}

export async function loadShells(): Promise<void> {
  if (terminalTabsStore.get().shells !== null) return;
  try {
    terminalTabsStore.set({ shells: await terminals.listShells(), shellsError: null });
  } catch (reason) {
    terminalTabsStore.set({ shellsError: errorText(reason) });
  }
}

function shellName(shellPath: string): string {
  const name = shellPath.split("/").filter((part) => part !== "").pop();
  return name ?? "shell";
}

export const AGENT_TITLES = { claude: "Claude Code", codex: "Codex" } as const;

function agentChanged(key: number, state: AgentTabState) {
  const tab = terminalTabsStore.get().tabs.find((known) => known.key === key);
  if (tab === undefined) return;
  const title = state.agent === null ? tab.programTitle : AGENT_TITLES[state.agent];
  updateTab(key, { ...state, title });
  if (state.agent !== null && state.agentSessionId !== null && state.agentSessionId !== tab.agentSessionId) {
    linkAgentSession(tab.cwd, state.agent, state.agentSessionId, `${title} in a terminal`);
  }
}

function programTitle(program: TerminalProgram): string {
  if (program.kind === "agent") return AGENT_TITLES[program.agent];
  const path = program.shellPath === "" ? (terminalTabsStore.get().shells?.defaultShell ?? "") : program.shellPath;
  return shellName(path);
}

// Opens a terminal in `cwd` running `program` and shows it.
export function openTerminal(cwd: string, program: TerminalProgram): number {
  lastKey += 1;
  const key = lastKey;
  const terminal = new Terminal({
    fontFamily: cssColour("--font-mono", "monospace"),
    fontSize: 12,
    scrollback: 5000,
    theme: {
      background: cssColour("--background", "#ffffff"),
      foreground: cssColour("--text", "#1f2328"),
      cursor: cssColour("--text", "#1f2328"),
      selectionBackground: cssColour("--selected", "#dce8fc"),
    },
  });
  const fit = new FitAddon();
  terminal.loadAddon(fit);
  const session = new TerminalSession(port, cwd, program, {
    output: (data) => terminal.write(data),
    changed: (snapshot) => updateTab(key, snapshot),
  });
  terminal.onData((data) => session.input(data));
  terminal.onBinary((data) => session.input(data));
  terminal.onResize(({ cols, rows }) => session.resize(cols, rows));
  const resumed = program.kind === "agent" ? program.resumeSessionId : null;
  const watch = new AgentTabWatch(agentTabPort, cwd, resumed, (state) => agentChanged(key, state));
  const watchTimer = setInterval(() => {
    const id = session.id;
    if (id !== null && session.state.status === "running") void watch.poll(id);
  }, AGENT_WATCH_MS);
  live.set(key, { session, terminal, fit, watch, watchTimer });
  const title = programTitle(program);
  terminalTabsStore.set({
    tabs: [...terminalTabsStore.get().tabs, { key, cwd, title, programTitle: title, ...NO_AGENT, ...session.state }],
  });
  showConsoleView(cwd, key);
  void session.start();
  return key;
}

export function restartTerminal(key: number) {
  const entry = live.get(key);
  if (entry === undefined) return;
  entry.terminal.reset();
  entry.watch.restarted();
  void entry.session.start();
}

export function closeTerminal(key: number) {
  const entry = live.get(key);
  live.delete(key);
  if (entry !== undefined) clearInterval(entry.watchTimer);
  entry?.session.dispose();
  entry?.terminal.dispose();
  const state = terminalTabsStore.get();
  const closed = state.tabs.find((tab) => tab.key === key);
  const tabs = state.tabs.filter((tab) => tab.key !== key);
  const views = { ...state.views };
  if (closed !== undefined && views[closed.cwd] === key) {
    const sibling = tabs.filter((tab) => tab.cwd === closed.cwd).pop();
    views[closed.cwd] = sibling?.key ?? "log";
  }
  terminalTabsStore.set({ tabs, views });
}
