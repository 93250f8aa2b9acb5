// Which coding agent runs in a terminal tab, and which of the agent's own
// sessions it writes: read from the tab's processes (Claude Code or Codex
// started by the agent buttons or typed into the shell), then from the
// session file the agent created in the tab's folder since it started.

import type { AgentName } from "../bridge/agent_sessions";
import type { TerminalProcessInfo } from "../bridge/terminals";

export interface AgentTabPort {
  processInfo(terminalSessionId: string): Promise<TerminalProcessInfo>;
  latest(agent: AgentName, cwd: string, startedAfter: number): Promise<string | null>;
  now(): number;
}

export interface AgentTabState {
  agent: AgentName | null;
  // The agent's own session the tab is linked to, once found.
  agentSessionId: string | null;
}

export const NO_AGENT: AgentTabState = { agent: null, agentSessionId: null };

export class AgentTabWatch {
  private state: AgentTabState = NO_AGENT;
  // The last moment nothing but the shell was seen: the agent started after it.
  private quietSince: number;
  private polling = false;

  constructor(
    private readonly port: AgentTabPort,
    private readonly cwd: string,
    // The session an agent button asked to resume: the tab continues it.
    private readonly resumeSessionId: string | null,
    private readonly changed: (state: AgentTabState) => void,
  ) {
    this.quietSince = port.now();
  }

  get current(): AgentTabState {
    return this.state;
  }

  // A new terminal session in the tab (a start or a restart).
  restarted(): void {
    this.quietSince = this.port.now();
    this.update(NO_AGENT);
  }

  // Looks once at what runs in the terminal session; polls never overlap.
  async poll(terminalSessionId: string): Promise<void> {
    if (this.polling) return;
    this.polling = true;
    try {
      await this.look(terminalSessionId);
    } finally {
      this.polling = false;
    }
  }

  private async look(terminalSessionId: string): Promise<void> {
    const askedAt = this.port.now();
    let info: TerminalProcessInfo;
    try {
      info = await this.port.processInfo(terminalSessionId);
    } catch {
      return; // the session ended; the tab says so itself
    }
    if (info.kind !== "claude" && info.kind !== "codex") {
      if (info.kind === "shell") this.quietSince = askedAt;
      if (this.state.agent !== null) this.update(NO_AGENT);
      return;
    }
    const agent: AgentName = info.kind;
    if (this.state.agent !== agent) {
      this.update({ agent, agentSessionId: this.resumeSessionId });
    }
    if (this.state.agentSessionId !== null) return;
    let found: string | null;
    try {
      found = await this.port.latest(agent, this.cwd, this.quietSince);
    } catch {
      return;
    }
    if (found !== null && this.state.agent === agent && this.state.agentSessionId === null) {
      this.update({ agent, agentSessionId: found });
    }
  }

  private update(state: AgentTabState): void {
    this.state = state;
    this.changed(state);
  }
}
