// Which coding agents the program looks for, and where: kept by the page
// and sent with every command that looks the agents up.

import type { AgentDetectionSettings, AgentName } from "../bridge";
import { Store, useStore } from "./store";

const KEY = "quorvanta.agentDetection";

export const DEFAULT_AGENT_DETECTION: AgentDetectionSettings = {
  claude: { enabled: true, executablePath: "" },
  codex: { enabled: true, executablePath: "" },
};

// The stored settings, or the defaults for whatever is missing or malformed.
export function parseAgentDetection(stored: string | null): AgentDetectionSettings {
  let value: unknown = null;
  try {
    value = stored === null ? null : JSON.parse(stored);
  } catch {
    value = null;
  }
  const agent = (name: AgentName) => {
    const entry = (value as Record<string, unknown> | null)?.[name] as Record<string, unknown> | undefined;
    return {
      enabled: typeof entry?.enabled === "boolean" ? entry.enabled : DEFAULT_AGENT_DETECTION[name].enabled,
      executablePath:
        typeof entry?.executablePath === "string" ? entry.executablePath : DEFAULT_AGENT_DETECTION[name].executablePath,
    };
  };
  return { claude: agent("claude"), codex: agent("codex") };
}

function load(): AgentDetectionSettings {
  try {
    return parseAgentDetection(localStorage.getItem(KEY));
  } catch {
    return DEFAULT_AGENT_DETECTION;
  }
}

export const agentDetectionStore = new Store<{ settings: AgentDetectionSettings }>({ settings: load() });
export const useAgentDetection = () => useStore(agentDetectionStore).settings;
export const agentDetection = () => agentDetectionStore.get().settings;

export function changeAgentDetection(agent: AgentName, change: Partial<AgentDetectionSettings[AgentName]>): void {
  const current = agentDetection();
  const settings = { ...current, [agent]: { ...current[agent], ...change } };
  agentDetectionStore.set({ settings });
  try {
    localStorage.setItem(KEY, JSON.stringify(settings));
  } catch {
    // Kept for this run only.
  }
}
