// The state of one live Claude Code or Codex session as the panel shows it,
// folded from the session's events one at a time, in arrival order.

import type { ClaudeEvent, CodexEvent } from "../bridge/agents";
import type { AgentName, AgentTranscriptMessage } from "../bridge/agent_sessions";
import { claudeApproval, codexApproval, type ApprovalRequest } from "./approvals";
import { codexModels, type CodexModel } from "./codex_turn_options";
import { at, isObject, stringAt } from "./json_fields";

export type EntryRole = "user" | "assistant" | "tool" | "error";

export interface LiveEntry {
  // Stable per session: a message or item id where the agent gives one.
  id: string;
  role: EntryRole;
  text: string;
}

export interface CodexSkill {
  name: string;
  path: string;
  description: string | null;
}

export type SessionStatus = "starting" | "running" | "stopped";

export interface LiveSession {
  sessionId: string;
  agent: AgentName;
  cwd: string;
  status: SessionStatus;
  // Claude Code's conversation id, or the Codex thread id: what a resume continues.
  conversationId: string | null;
  turnRunning: boolean;
  // The Codex turn in progress (steering and interrupting name it).
  turnId: string | null;
  entries: LiveEntry[];
  // The entry that streamed text is appended to, while a message streams.
  streamingId: string | null;
  approvals: ApprovalRequest[];
  rateLimits: unknown;
  wakeupPending: boolean;
  models: CodexModel[];
  skills: CodexSkill[];
  nextLocalId: number;
}

export function newLiveSession(sessionId: string, agent: AgentName, cwd: string): LiveSession {
  return {
    sessionId,
    agent,
    cwd,
    status: "starting",
    conversationId: null,
    turnRunning: false,
    turnId: null,
    entries: [],
    streamingId: null,
    approvals: [],
    rateLimits: null,
    wakeupPending: false,
    models: [],
    skills: [],
    nextLocalId: 1,
  };
}

// Adds an entry the session made itself (a user message, an error).
export function addLocalEntry(session: LiveSession, role: EntryRole, text: string): LiveSession {
  return {
    ...session,
    entries: [...session.entries, { id: `local-${session.nextLocalId}`, role, text }],
    nextLocalId: session.nextLocalId + 1,
  };
}

// Replaces the text of the entry `id`, or appends it when there is none.
function putEntry(session: LiveSession, id: string, role: EntryRole, text: string): LiveSession {
  const index = session.entries.findIndex((entry) => entry.id === id);
  if (index < 0) return { ...session, entries: [...session.entries, { id, role, text }] };
  const entries = [...session.entries];
  entries[index] = { id, role, text };
  return { ...session, entries };
}

function appendToEntry(session: LiveSession, id: string, text: string): LiveSession {
  const current = session.entries.find((entry) => entry.id === id)?.text ?? "";
  return putEntry(session, id, "assistant", current + text);
}

function addApproval(session: LiveSession, request: ApprovalRequest | null): LiveSession {
  if (request === null || session.approvals.some((shown) => Object.is(shown.requestId, request.requestId))) {
    return session;
  }
  return { ...session, approvals: [...session.approvals, request] };
}

// Drops the request answered or withdrawn; ids compare as JSON (7 is not "7").
export function withoutApproval(session: LiveSession, requestId: unknown): LiveSession {
  const key = JSON.stringify(requestId);
  return { ...session, approvals: session.approvals.filter((shown) => JSON.stringify(shown.requestId) !== key) };
}

// The session once its program has ended: no turn, no stream, no request open.
export const stopped = (session: LiveSession): LiveSession => ({
  ...session,
  status: "stopped",
  turnRunning: false,
  turnId: null,
  streamingId: null,
  approvals: [],
});

// ---- Claude Code ----

// A record of the main conversation, not of a sub-agent or side chain.
function isRootRecord(record: unknown): boolean {
  if (!isObject(record)) return true;
  for (const key of ["parent_tool_use_id", "parentToolUseId", "agent_id", "agentId"]) {
    const value = record[key];
    if (value !== undefined && value !== null && value !== "") return false;
  }
  return record.isSidechain !== true;
}

// A short line for a tool call: its name and what it works on.
export function toolSummary(name: string, input: unknown): string {
  const target =
    stringAt(input, "file_path") ??
    stringAt(input, "path") ??
    stringAt(input, "filePath") ??
    stringAt(input, "command") ??
    stringAt(input, "pattern") ??
    stringAt(input, "url");
  return target === null ? name : `${name}: ${target}`;
}

function historyEntries(messages: unknown): LiveEntry[] {
  if (!Array.isArray(messages)) return [];
  return (messages as AgentTranscriptMessage[]).map((message) => ({
    id: `history-${message.id}`,
    role: message.role === "activity" ? "tool" : message.role,
    text:
      message.role === "activity"
        ? [message.activityTitle ?? message.activityKind ?? "Tool", message.activityDetail].filter(Boolean).join(": ")
        : message.text,
  }));
}

function claudeAssistantMessage(session: LiveSession, event: ClaudeEvent): LiveSession {
  const record = event.data;
  if (!isRootRecord(record)) return session;
  const messageId = stringAt(record, "message", "id");
  let next = session;
  const content = at(record, "message", "content");
  if (Array.isArray(content)) {
    for (const block of content) {
      if (isObject(block) && block.type === "tool_use" && typeof block.name === "string") {
        const id = typeof block.id === "string" ? `tool-${block.id}` : `tool-${next.entries.length}`;
        next = putEntry(next, id, "tool", toolSummary(block.name, block.input));
      }
    }
  }
  const text = event.text ?? "";
  if (text === "") return next;
  const id = messageId ?? next.streamingId ?? `assistant-${next.entries.length}`;
  // Streamed already: the deltas built the same text.
  if (next.streamingId === id && next.entries.some((entry) => entry.id === id && entry.text !== "")) return next;
  const existing = next.entries.find((entry) => entry.id === id);
  // One message may come as several records, one per content block.
  return putEntry(next, id, "assistant", existing === undefined ? text : existing.text + text);
}

export function foldClaudeEvent(session: LiveSession, event: ClaudeEvent): LiveSession {
  const withConversation =
    event.conversationId !== null && event.conversationId !== session.conversationId
      ? { ...session, conversationId: event.conversationId }
      : session;
  const next = withConversation;
  switch (event.kind) {
    case "session/history":
      return { ...next, entries: [...historyEntries(at(event.data, "messages")), ...next.entries] };
    case "session/started":
      return { ...next, status: "running" };
    case "session/stopped":
      return stopped(next);
    case "turn/started":
      return { ...next, status: "running", turnRunning: true };
    case "stream/message_start": {
      if (!isRootRecord(event.data)) return next;
      const id = stringAt(event.data, "event", "message", "id") ?? `assistant-${next.entries.length}`;
      return { ...putEntry(next, id, "assistant", ""), streamingId: id };
    }
    case "message/delta": {
      if (!isRootRecord(event.data) || event.text === null) return next;
      if (next.streamingId === null) {
        const id = `assistant-${next.entries.length}`;
        return { ...appendToEntry(next, id, event.text), streamingId: id };
      }
      return appendToEntry(next, next.streamingId, event.text);
    }
    case "assistant/message":
      return claudeAssistantMessage(next, event);
    case "turn/completed": {
      if (!isRootRecord(event.data)) return next;
      const ended = {
        ...next,
        turnRunning: false,
        streamingId: null,
        entries: next.entries.filter((entry) => !(entry.role === "assistant" && entry.text === "")),
      };
      if (at(event.data, "is_error") !== true) return ended;
      return addLocalEntry(ended, "error", event.text ?? stringAt(event.data, "subtype") ?? "The turn failed.");
    }
    case "account/rateLimits":
      return { ...next, rateLimits: event.data };
    case "schedule/changed":
      return { ...next, wakeupPending: at(event.data, "pending") === true };
    case "interaction/request":
      return event.requestId === null ? next : addApproval(next, claudeApproval(event.requestId, event.requestMethod, event.data));
    case "interaction/cancelled":
      return withoutApproval(next, event.requestId);
    case "error":
      return addLocalEntry(next, "error", event.text ?? "Claude Code reported an error.");
    default:
      return next;
  }
}

// ---- Codex ----

function codexSkills(data: unknown): CodexSkill[] {
  const groups = at(data, "data");
  if (!Array.isArray(groups)) return [];
  const skills: CodexSkill[] = [];
  for (const group of groups) {
    const list = at(group, "skills");
    if (!Array.isArray(list)) continue;
    for (const skill of list) {
      const name = stringAt(skill, "name");
      const path = stringAt(skill, "path");
      if (name !== null && path !== null && !skills.some((known) => known.name === name)) {
        skills.push({ name, path, description: stringAt(skill, "description") });
      }
    }
  }
  return skills;
}

function codexItemCompleted(session: LiveSession, item: unknown): LiveSession {
  const id = stringAt(item, "id");
  if (id === null) return session;
  switch (stringAt(item, "type")) {
    case "userMessage": {
      const content = at(item, "content");
      const text = Array.isArray(content) ? content.map((part) => stringAt(part, "text") ?? "").join("") : "";
      return text === "" ? session : putEntry(session, id, "user", text);
    }
    case "agentMessage":
      return putEntry(session, id, "assistant", stringAt(item, "text") ?? "");
    case "commandExecution": {
      const status = stringAt(item, "status");
      const line = `Command: ${stringAt(item, "command") ?? ""}${status === null ? "" : ` (${status})`}`;
      return putEntry(session, id, "tool", line);
    }
    case "fileChange": {
      const changes = at(item, "changes");
      const paths = Array.isArray(changes) ? changes.map((change) => stringAt(change, "path")).filter(Boolean) : [];
      return putEntry(session, id, "tool", `File change: ${paths.join(", ")}`);
    }
    default:
      return session;
  }
}

// The items of the turns a resumed thread already holds.
function codexThreadHistory(session: LiveSession, data: unknown): LiveSession {
  const turns = at(data, "result", "thread", "turns") ?? at(data, "thread", "turns");
  if (!Array.isArray(turns)) return session;
  let next = session;
  for (const turn of turns) {
    const items = at(turn, "items");
    if (Array.isArray(items)) next = items.reduce<LiveSession>(codexItemCompleted, next);
  }
  return next;
}

export function foldCodexEvent(session: LiveSession, event: CodexEvent): LiveSession {
  const approval = event.requestId !== null ? codexApproval(event.requestId, event.requestMethod, event.data) : null;
  if (approval !== null) return addApproval(session, approval);
  switch (event.kind) {
    case "thread/started":
    case "thread/resumed":
      return codexThreadHistory(
        {
          ...session,
          status: "running",
          conversationId: event.threadId ?? session.conversationId,
        },
        event.data,
      );
    case "model/list":
      return { ...session, models: codexModels(event.data) };
    case "skills/list":
      return { ...session, skills: codexSkills(event.data) };
    case "account/rateLimits/read":
    case "account/rateLimits/updated":
      return { ...session, rateLimits: at(event.data, "rateLimits") ?? event.data };
    case "turn/started":
      return { ...session, turnRunning: true, turnId: event.turnId };
    case "item/agentMessage/delta":
      if (event.itemId === null || event.text === null) return session;
      return { ...appendToEntry(session, event.itemId, event.text), streamingId: event.itemId };
    case "item/completed":
      return codexItemCompleted(session, at(event.data, "item"));
    case "turn/completed": {
      const ended = { ...session, turnRunning: false, turnId: null, streamingId: null };
      const failure = stringAt(event.data, "turn", "error", "message");
      return failure === null ? ended : addLocalEntry(ended, "error", failure);
    }
    case "serverRequest/resolved":
      return withoutApproval(session, at(event.data, "requestId"));
    case "error":
      return addLocalEntry(session, "error", stringAt(event.data, "error", "message") ?? event.text ?? "Codex reported an error.");
    case "rpc/error":
      return addLocalEntry(session, "error", event.text ?? "Codex refused a request.");
    default:
      return session;
  }
}

// The rate-limit figures worth a line: "primary 42% used, secondary 7% used".
export function rateLimitSummary(rateLimits: unknown): string | null {
  if (!isObject(rateLimits)) return null;
  const parts: string[] = [];
  for (const [name, window] of Object.entries(rateLimits)) {
    const used = at(window, "usedPercent") ?? at(window, "used_percent") ?? at(window, "utilization");
    if (typeof used === "number") parts.push(`${name} ${Math.round(used)}% used`);
  }
  return parts.length === 0 ? null : parts.join(", ");
}
