// The live Claude Code and Codex sessions, their settings and attachments:
// typed wrappers of the native agent commands and listeners of their events.
// Kept beside invoke.ts, through which every call still goes.

import { bridge, invoke } from "./invoke";
import type { AgentDetectionSettings } from "./settings";

// One event of a Claude Code session, on `claudeEventName(sessionId)`.
export interface ClaudeEvent {
  sessionId: string;
  kind: string;
  conversationId: string | null;
  text: string | null;
  requestId: string | null;
  requestMethod: string | null;
  data: unknown;
}

// One event of a Codex session, on `codexEventName(sessionId)`.
export interface CodexEvent {
  sessionId: string;
  kind: string;
  threadId: string | null;
  turnId: string | null;
  itemId: string | null;
  text: string | null;
  // A request of the app-server keeps its JSON-RPC id, whatever its type.
  requestId: unknown;
  requestMethod: string | null;
  data: unknown;
}

export type ClaudePermissionMode = "auto" | "plan" | "manual" | "dontAsk" | "acceptEdits" | "bypassPermissions";

export type McpServerStatus = "connected" | "pending" | "failed" | "needs-auth" | "disabled";

export interface ClaudeMcpServer {
  name: string;
  status: McpServerStatus;
}

export type McpAction = "enable" | "disable" | "reconnect";

export type ClaudePluginOperation = "install" | "marketplace-add";

export interface CodexSkillSelection {
  name: string;
  path: string;
}

export interface CodexTurnOptions {
  model?: string | null;
  effort?: string | null;
  collaborationMode?: string | null;
  approvalPolicy?: string | null;
  sandboxPolicy?: string | null;
  skill?: CodexSkillSelection | null;
}

export interface LocalAgentCommand {
  name: string;
  // Empty for the agent's own fixed entries.
  path: string;
  description: string | null;
  kind: "skill" | "command";
}

export interface AgentAvailability {
  claude: boolean;
  claudePath: string | null;
  codex: boolean;
  codexPath: string | null;
}

export interface AgentClipboardAttachment {
  path: string;
  bytes: number[];
  mimeType: string;
}

export interface AgentDroppedAttachment {
  kind: "image" | "file";
  name: string;
  path: string;
  bytes: number[] | null;
  mimeType: string | null;
}

export const claudeEventName = (sessionId: string) => `quorvanta:claude-event:${sessionId}`;
export const codexEventName = (sessionId: string) => `quorvanta:codex-event:${sessionId}`;

export const listenClaude = (sessionId: string, listener: (event: ClaudeEvent) => void) =>
  bridge.listen(claudeEventName(sessionId), (payload) => listener(payload as ClaudeEvent));
export const listenCodex = (sessionId: string, listener: (event: CodexEvent) => void) =>
  bridge.listen(codexEventName(sessionId), (payload) => listener(payload as CodexEvent));

export const claude = {
  start: (args: {
    sessionId: string;
    cwd: string;
    resumeSessionId: string | null;
    sessionRecap: boolean;
    permissionMode: ClaudePermissionMode;
    executablePath: string | null;
    // One of `models`' names; Claude Code's default when null.
    model: string | null;
  }) => invoke<null>("start_claude_session", args),
  // The model is chosen at the start; a turn carries no options.
  send: (sessionId: string, text: string) => invoke<null>("send_claude_turn", { sessionId, text, options: null }),
  respond: (sessionId: string, requestId: string, result: unknown) =>
    invoke<null>("respond_claude_request", { sessionId, requestId, result }),
  interrupt: (sessionId: string) => invoke<null>("interrupt_claude_turn", { sessionId }),
  stop: (sessionId: string) => invoke<null>("stop_claude_session", { sessionId }),
  mcpServers: (sessionId: string) => invoke<ClaudeMcpServer[]>("query_claude_mcp_servers", { sessionId }),
  manageMcpServer: (sessionId: string, name: string, action: McpAction) =>
    invoke<null>("manage_claude_mcp_server", { sessionId, name, action }),
  models: (executablePath: string) => invoke<string[]>("query_claude_models", { executablePath }),
  // Claude Code's own `plugin install` or `plugin marketplace add`, run in `cwd`; answers its output.
  plugin: (executablePath: string, cwd: string, operation: ClaudePluginOperation, target: string) =>
    invoke<string>("run_claude_plugin_command", { executablePath, cwd, operation, target }),
  login: (executablePath: string) => invoke<null>("start_claude_login", { executablePath }),
};

export const codex = {
  start: (args: { sessionId: string; cwd: string; resumeThreadId: string | null; executablePath: string | null }) =>
    invoke<null>("start_codex_session", args),
  send: (sessionId: string, text: string, imagePaths: string[], options: CodexTurnOptions | null) =>
    invoke<null>("send_codex_turn", { sessionId, text, imagePaths, options }),
  steer: (sessionId: string, turnId: string, text: string, imagePaths: string[], skill: CodexSkillSelection | null) =>
    invoke<null>("steer_codex_turn", { sessionId, turnId, text, imagePaths, skill }),
  interrupt: (sessionId: string, turnId: string) => invoke<null>("interrupt_codex_turn", { sessionId, turnId }),
  respond: (sessionId: string, requestId: unknown, result: unknown) =>
    invoke<null>("respond_codex_request", { sessionId, requestId, result }),
  refreshRateLimits: (sessionId: string) => invoke<null>("refresh_codex_rate_limits", { sessionId }),
  refreshSkills: (sessionId: string) => invoke<null>("refresh_codex_skills", { sessionId }),
  stop: (sessionId: string) => invoke<null>("stop_codex_session", { sessionId }),
  removeRule: (commandPrefix: string[]) => invoke<null>("remove_codex_exec_policy_rule", { commandPrefix }),
};

export const agentTools = {
  // The enabled agents' programs: the configured path, or the default name on PATH.
  available: (settings: AgentDetectionSettings) => invoke<AgentAvailability>("query_available_agents", { settings }),
  localCommands: (provider: "claude" | "codex", cwd: string) =>
    invoke<LocalAgentCommand[]>("list_local_agent_commands", { provider, cwd }),
};

export const attachments = {
  saveClipboardImage: (bytes: number[], mimeType: string) =>
    invoke<string>("save_agent_clipboard_image", { bytes, mimeType }),
  saveFile: (fileName: string, bytes: number[], mimeType: string) =>
    invoke<string>("save_agent_file_attachment", { fileName, bytes, mimeType }),
  saveDropped: (paths: string[]) => invoke<AgentDroppedAttachment[]>("save_agent_dropped_attachments", { paths }),
  // A stored image read back: its bytes and type.
  readImage: (path: string) => invoke<AgentClipboardAttachment>("read_agent_clipboard_image", { path }),
  // Removes stored attachments a day old or older; answers how many.
  cleanup: () => invoke<number>("cleanup_agent_clipboard_images"),
  // The empty folder agents run in outside any repository.
  prepareEmptyOrigin: () => invoke<string>("prepare_empty_agent_origin"),
};
