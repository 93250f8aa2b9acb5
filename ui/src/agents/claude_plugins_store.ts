// Claude Code's plugins from the agent panel: a plugin installed or a
// marketplace added through Claude Code's own command line, with what it
// answered shown.

import { claude, type ClaudePluginOperation } from "../bridge/agents";
import { errorText } from "../bridge/invoke";
import { Store, useStore } from "../state/store";
import { agentSettingsStore } from "./agent_settings_store";

export interface ClaudePluginsState {
  operation: ClaudePluginOperation;
  target: string;
  running: boolean;
  // Claude Code's answer to the last run, or its failure.
  output: string | null;
  error: string | null;
}

export const PLUGIN_OPERATIONS: { operation: ClaudePluginOperation; label: string; placeholder: string }[] = [
  { operation: "install", label: "Install a plugin", placeholder: "plugin-name@marketplace" },
  { operation: "marketplace-add", label: "Add a marketplace", placeholder: "owner/repository or address" },
];

export const claudePluginsStore = new Store<ClaudePluginsState>({
  operation: "install",
  target: "",
  running: false,
  output: null,
  error: null,
});
export const useClaudePlugins = () => useStore(claudePluginsStore);

export const choosePluginOperation = (operation: ClaudePluginOperation) => claudePluginsStore.set({ operation });
export const setPluginTarget = (target: string) => claudePluginsStore.set({ target });

// Runs the chosen command in `cwd` with the configured Claude Code.
export async function runPluginCommand(cwd: string): Promise<void> {
  const { operation, target, running } = claudePluginsStore.get();
  if (running) return;
  claudePluginsStore.set({ running: true, output: null, error: null });
  try {
    const output = await claude.plugin(agentSettingsStore.get().claudePath, cwd, operation, target.trim());
    claudePluginsStore.set({ running: false, output, target: "" });
  } catch (reason) {
    claudePluginsStore.set({ running: false, error: errorText(reason) });
  }
}
