// The agents' settings the interface keeps: where Claude Code and Codex are,
// Claude Code's permission mode, model and session recap, Claude Code's
// model list and login, and the Codex command rules saved from an approval,
// which can be removed again.

import { claude, codex, type ClaudePermissionMode } from "../bridge/agents";
import { errorText } from "../bridge/invoke";
import type { AgentDetectionSettings } from "../bridge/settings";
import { store, stored } from "../state/local_storage";
import { Store, useStore } from "../state/store";

export interface AgentSettingsState {
  claudePath: string;
  codexPath: string;
  permissionMode: ClaudePermissionMode;
  claudeModel: string;
  // Claude Code's recap of the session when the user comes back to it.
  sessionRecap: boolean;
  claudeModels: string[];
  modelsLoading: boolean;
  savedCodexRules: string[][];
  message: string | null;
  error: string | null;
}

const KEY = "quorvanta.agents";

export const PERMISSION_MODES: { mode: ClaudePermissionMode; label: string }[] = [
  { mode: "manual", label: "Ask before each tool" },
  { mode: "acceptEdits", label: "Accept file edits" },
  { mode: "plan", label: "Plan only" },
  { mode: "auto", label: "Automatic" },
  { mode: "dontAsk", label: "Don't ask" },
  { mode: "bypassPermissions", label: "Bypass permissions" },
];

type Persisted = Pick<
  AgentSettingsState,
  "claudePath" | "codexPath" | "permissionMode" | "claudeModel" | "sessionRecap" | "savedCodexRules"
>;

function load(): Partial<Persisted> {
  try {
    const parsed: unknown = JSON.parse(stored(KEY) ?? "{}");
    return typeof parsed === "object" && parsed !== null ? (parsed as Partial<Persisted>) : {};
  } catch {
    return {};
  }
}

const saved = load();

export const agentSettingsStore = new Store<AgentSettingsState>({
  claudePath: typeof saved.claudePath === "string" ? saved.claudePath : "",
  codexPath: typeof saved.codexPath === "string" ? saved.codexPath : "",
  permissionMode: PERMISSION_MODES.some((entry) => entry.mode === saved.permissionMode)
    ? (saved.permissionMode as ClaudePermissionMode)
    : "manual",
  claudeModel: typeof saved.claudeModel === "string" ? saved.claudeModel : "",
  sessionRecap: saved.sessionRecap === true,
  claudeModels: [],
  modelsLoading: false,
  savedCodexRules: Array.isArray(saved.savedCodexRules) ? saved.savedCodexRules : [],
  message: null,
  error: null,
});

export const useAgentSettings = () => useStore(agentSettingsStore);

// Claude Code and Codex are looked for where these settings say (a blank
// path: their default names on the search path).
export function agentDetection(): AgentDetectionSettings {
  const { claudePath, codexPath } = agentSettingsStore.get();
  return {
    claude: { enabled: true, executablePath: claudePath },
    codex: { enabled: true, executablePath: codexPath },
  };
}

function change(update: Partial<Persisted>) {
  agentSettingsStore.set(update);
  const { claudePath, codexPath, permissionMode, claudeModel, sessionRecap, savedCodexRules } = agentSettingsStore.get();
  store(KEY, JSON.stringify({ claudePath, codexPath, permissionMode, claudeModel, sessionRecap, savedCodexRules }));
}

// The model list is read from the program, so a new program reads it again.
export function setClaudePath(claudePath: string) {
  change({ claudePath });
  agentSettingsStore.set({ claudeModels: [] });
}
export const setCodexPath = (codexPath: string) => change({ codexPath });
export const setPermissionMode = (permissionMode: ClaudePermissionMode) => change({ permissionMode });
export const setClaudeModel = (claudeModel: string) => change({ claudeModel });
export const setSessionRecap = (sessionRecap: boolean) => change({ sessionRecap });

// The model a new Claude Code session starts with; none is Claude Code's
// default. The native side refuses a name its model list does not hold.
export function modelForNewSession(): string | null {
  const { claudeModel } = agentSettingsStore.get();
  return claudeModel === "" ? null : claudeModel;
}

export async function loadClaudeModels(): Promise<void> {
  agentSettingsStore.set({ modelsLoading: true });
  try {
    const claudeModels = await claude.models(agentSettingsStore.get().claudePath);
    agentSettingsStore.set({ claudeModels, modelsLoading: false, error: null });
  } catch (reason) {
    agentSettingsStore.set({ modelsLoading: false, error: errorText(reason) });
  }
}

export async function loginToClaude(): Promise<void> {
  try {
    await claude.login(agentSettingsStore.get().claudePath);
    agentSettingsStore.set({ message: "Claude Code's login opened in a terminal window.", error: null });
  } catch (reason) {
    agentSettingsStore.set({ message: null, error: errorText(reason) });
  }
}

const sameRule = (a: string[], b: string[]) => a.length === b.length && a.every((word, index) => word === b[index]);

// Remembers a rule Codex saved when the user allowed commands starting with it.
export function rememberCodexRule(rule: string[]) {
  const rules = agentSettingsStore.get().savedCodexRules;
  if (!rules.some((known) => sameRule(known, rule))) change({ savedCodexRules: [...rules, rule] });
}

export async function removeCodexRule(rule: string[]): Promise<void> {
  const forget = () =>
    change({ savedCodexRules: agentSettingsStore.get().savedCodexRules.filter((known) => !sameRule(known, rule)) });
  try {
    await codex.removeRule(rule);
    forget();
    agentSettingsStore.set({ message: `Removed the rule for "${rule.join(" ")}".`, error: null });
  } catch (reason) {
    const text = errorText(reason);
    // Gone from Codex's file already: nothing left to remove.
    if (text === "That saved command rule no longer exists.") forget();
    agentSettingsStore.set({ message: null, error: text });
  }
}
