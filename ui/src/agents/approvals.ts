// Tool approvals asked by a running agent: what the dialog shows for a
// request, and the answer each choice of the user sends back.
//
// Claude Code asks through the permission bridge with {tool_name, input}; the
// answer is a decision object ({behavior "allow"|"deny", ...}). Codex asks
// with JSON-RPC requests of the app-server, answered with {decision} under
// the request's own id.

import type { AgentName } from "../bridge/agent_sessions";
import { isObject, stringAt } from "./json_fields";

export interface ApprovalRequest {
  agent: AgentName;
  // Passed back unchanged: a string for Claude Code, any JSON value for Codex.
  requestId: unknown;
  method: string;
  toolName: string;
  // The tool's input as Claude Code gave it (an object for most tools).
  input: unknown;
  command: string | null;
  filePath: string | null;
  reason: string | null;
  // A command prefix Codex offers to allow from now on.
  proposedRule: string[] | null;
}

export type ApprovalChoice =
  | { kind: "allow" }
  | { kind: "allowEdited"; inputText: string }
  | { kind: "allowForSession" }
  | { kind: "allowRule" }
  | { kind: "deny"; message: string };

export type Answer = { ok: true; result: unknown } | { ok: false; error: string };

export const DEFAULT_DENIAL = "The user denied this tool call.";

const CODEX_COMMAND_METHODS = new Set(["item/commandExecution/requestApproval", "execCommandApproval"]);
const CODEX_FILE_METHODS = new Set(["item/fileChange/requestApproval", "applyPatchApproval"]);
const CODEX_LEGACY_METHODS = new Set(["execCommandApproval", "applyPatchApproval"]);

export const isCodexApprovalMethod = (method: string | null) =>
  method !== null && (CODEX_COMMAND_METHODS.has(method) || CODEX_FILE_METHODS.has(method));

// The file a Claude tool call names, looked for as the permission server
// remembers a session allowance: file_path, then path, then filePath.
function claudeFilePath(input: unknown): string | null {
  for (const key of ["file_path", "path", "filePath"]) {
    const found = stringAt(input, key);
    if (found !== null) return found;
  }
  return null;
}

// A Claude Code request from the data of its "interaction/request" event.
export function claudeApproval(requestId: string, method: string | null, data: unknown): ApprovalRequest | null {
  if (!isObject(data)) return null;
  const toolName = stringAt(data, "tool_name");
  if (toolName === null) return null;
  const input = data.input ?? null;
  const filePath = claudeFilePath(input);
  return {
    agent: "claude",
    requestId,
    method: method ?? "can_use_tool",
    toolName,
    input,
    filePath,
    command: filePath === null ? stringAt(input, "command") : null,
    reason: stringAt(data, "decision_reason") ?? stringAt(data, "reason"),
    proposedRule: null,
  };
}

// A Codex approval request from its event, or null for any other request.
export function codexApproval(requestId: unknown, method: string | null, data: unknown): ApprovalRequest | null {
  if (method === null || !isCodexApprovalMethod(method) || requestId === null || requestId === undefined) return null;
  const params = isObject(data) ? data : {};
  const rawCommand = params.command;
  const command = Array.isArray(rawCommand)
    ? rawCommand.filter((word): word is string => typeof word === "string").join(" ")
    : typeof rawCommand === "string"
      ? rawCommand
      : null;
  const proposed = params.proposedExecpolicyAmendment;
  const proposedRule =
    Array.isArray(proposed) && proposed.length > 0 && proposed.every((word) => typeof word === "string" && word !== "")
      ? (proposed as string[])
      : null;
  const changes = params.fileChanges ?? params.changes;
  const files = isObject(changes) ? Object.keys(changes) : [];
  return {
    agent: "codex",
    requestId,
    method,
    toolName: CODEX_COMMAND_METHODS.has(method) ? "Command" : "File change",
    input: params,
    command,
    filePath: stringAt(params, "grantRoot") ?? (files.length > 0 ? files.join(", ") : null),
    reason: stringAt(params, "reason"),
    proposedRule,
  };
}

// The wording of "allow for this session": what the allowance covers.
export function sessionScope(request: ApprovalRequest): string {
  if (request.agent === "codex") {
    return CODEX_COMMAND_METHODS.has(request.method) ? "this command" : "these file changes";
  }
  if (request.filePath !== null) return "this tool on this file";
  if (request.command !== null) return "this command";
  return "this exact tool call";
}

// The input shown for editing: the tool's input as indented JSON.
export const editableInput = (request: ApprovalRequest) => JSON.stringify(request.input ?? {}, null, 2);

function claudeAnswer(choice: ApprovalChoice): Answer {
  switch (choice.kind) {
    case "allow":
      return { ok: true, result: { behavior: "allow" } };
    case "allowForSession":
      return { ok: true, result: { behavior: "allow", sessionPermission: true } };
    case "allowEdited": {
      let edited: unknown;
      try {
        edited = JSON.parse(choice.inputText);
      } catch (failure) {
        return { ok: false, error: `The edited input is not valid JSON: ${(failure as Error).message}` };
      }
      if (!isObject(edited)) return { ok: false, error: "The edited input must be a JSON object." };
      return { ok: true, result: { behavior: "allow", updatedInput: edited } };
    }
    case "deny":
      return { ok: true, result: { behavior: "deny", message: choice.message.trim() || DEFAULT_DENIAL } };
    case "allowRule":
      return { ok: false, error: "Claude Code offers no command rule." };
  }
}

function codexAnswer(request: ApprovalRequest, choice: ApprovalChoice): Answer {
  const legacy = CODEX_LEGACY_METHODS.has(request.method);
  switch (choice.kind) {
    case "allow":
      return { ok: true, result: { decision: legacy ? "approved" : "accept" } };
    case "allowForSession":
      return { ok: true, result: { decision: legacy ? "approved_for_session" : "acceptForSession" } };
    case "deny":
      return { ok: true, result: { decision: legacy ? "denied" : "decline" } };
    case "allowRule":
      if (legacy || request.proposedRule === null) return { ok: false, error: "Codex offered no command rule here." };
      return {
        ok: true,
        result: { decision: { acceptWithExecpolicyAmendment: { execpolicy_amendment: request.proposedRule } } },
      };
    case "allowEdited":
      return { ok: false, error: "Codex requests cannot be edited." };
  }
}

// The result to send for the user's choice, or why it cannot be sent.
export const approvalAnswer = (request: ApprovalRequest, choice: ApprovalChoice): Answer =>
  request.agent === "claude" ? claudeAnswer(choice) : codexAnswer(request, choice);
