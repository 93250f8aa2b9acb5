import { describe, expect, it } from "vitest";
import type { ClaudeEvent, CodexEvent } from "../bridge/agents";
import { pickerEntries, slashQuery } from "./command_picker";
import { foldClaudeEvent, foldCodexEvent, newLiveSession, rateLimitSummary, type LiveSession } from "./live_session";

const claudeEvent = (kind: string, change: Partial<ClaudeEvent> = {}): ClaudeEvent => ({
  sessionId: "s",
  kind,
  conversationId: "conv-1",
  text: null,
  requestId: null,
  requestMethod: null,
  data: {},
  ...change,
});

const codexEvent = (kind: string, change: Partial<CodexEvent> = {}): CodexEvent => ({
  sessionId: "s",
  kind,
  threadId: "thr-1",
  turnId: null,
  itemId: null,
  text: null,
  requestId: null,
  requestMethod: kind,
  data: {},
  ...change,
});

const foldClaude = (events: ClaudeEvent[], from = newLiveSession("s", "claude", "/repo")) => events.reduce(foldClaudeEvent, from);
const foldCodex = (events: CodexEvent[], from = newLiveSession("s", "codex", "/repo")) => events.reduce(foldCodexEvent, from);
const texts = (session: LiveSession) => session.entries.map((entry) => `${entry.role}:${entry.text}`);

describe("a Claude Code session's events", () => {
  const turn = [
    claudeEvent("session/started"),
    claudeEvent("turn/started"),
    claudeEvent("stream/message_start", { data: { event: { type: "message_start", message: { id: "msg_1" } } } }),
    claudeEvent("message/delta", { text: "Plan" }),
    claudeEvent("message/delta", { text: "ted **3**" }),
    // A sub-agent's stream does not join the main message.
    claudeEvent("message/delta", { text: "noise", data: { parent_tool_use_id: "toolu_9" } }),
  ];

  it("streams text into one message, which the full record does not repeat, and ends the turn", () => {
    const streaming = foldClaude(turn);
    expect([streaming.status, streaming.turnRunning, streaming.conversationId]).toEqual(["running", true, "conv-1"]);
    expect(texts(streaming)).toEqual(["assistant:Planted **3**"]);
    const done = foldClaude(
      [
        claudeEvent("assistant/message", {
          text: "Planted **3**",
          data: {
            message: {
              id: "msg_1",
              content: [
                { type: "text", text: "Planted **3**" },
                { type: "tool_use", id: "toolu_1", name: "Write", input: { file_path: "/repo/a.txt" } },
              ],
            },
          },
        }),
        claudeEvent("turn/completed", { text: "Planted **3**", data: { type: "result", is_error: false } }),
      ],
      streaming,
    );
    expect(texts(done)).toEqual(["assistant:Planted **3**", "tool:Write: /repo/a.txt"]);
    expect([done.turnRunning, done.streamingId]).toEqual([false, null]);
  });

  it("shows a message that came without streaming, and a failed turn as an error", () => {
    const session = foldClaude([
      claudeEvent("turn/started"),
      claudeEvent("assistant/message", { text: "Hello", data: { message: { id: "msg_2", content: [] } } }),
      claudeEvent("turn/completed", { text: "Credit balance is too low", data: { is_error: true } }),
    ]);
    expect(texts(session)).toEqual(["assistant:Hello", "error:Credit balance is too low"]);
  });

  it("adds an approval once, removes it when cancelled, and clears all when the session stops", () => {
    const request = claudeEvent("interaction/request", {
      requestId: "mcp-x-0",
      requestMethod: "can_use_tool",
      data: { tool_name: "Bash", input: { command: "ls" } },
    });
    const second = { ...request, requestId: "mcp-x-1" };
    const asked = foldClaude([request, request, second]);
    expect(asked.approvals.map((approval) => approval.requestId)).toEqual(["mcp-x-0", "mcp-x-1"]);
    const cancelled = foldClaude([claudeEvent("interaction/cancelled", { requestId: "mcp-x-0", data: null })], asked);
    expect(cancelled.approvals.map((approval) => approval.requestId)).toEqual(["mcp-x-1"]);
    const ended = foldClaude([claudeEvent("session/stopped")], cancelled);
    expect([ended.status, ended.approvals.length, ended.turnRunning]).toEqual(["stopped", 0, false]);
  });

  it("follows the scheduled wake-up, the rate limits and a resumed history", () => {
    const session = foldClaude([
      claudeEvent("session/history", {
        data: {
          messages: [
            { id: "u1", role: "user", text: "Plant roses", activityKind: null },
            { id: "a1", role: "assistant", text: "Done", activityKind: null },
          ],
        },
      }),
      claudeEvent("schedule/changed", { data: { pending: true } }),
      claudeEvent("account/rateLimits", { data: { five_hour: { utilization: 41.6 } } }),
    ]);
    expect(texts(session)).toEqual(["user:Plant roses", "assistant:Done"]);
    expect(session.wakeupPending).toBe(true);
    expect(rateLimitSummary(session.rateLimits)).toBe("five_hour 42% used");
    expect(foldClaude([claudeEvent("schedule/changed", { data: { pending: false } })], session).wakeupPending).toBe(false);
  });
});

describe("a Codex session's events", () => {
  it("follows the thread, the turn and its streamed items", () => {
    const session = foldCodex([
      codexEvent("model/list", {
        threadId: null,
        data: {
          data: [
            { id: "gpt-a", supportedReasoningEfforts: [{ reasoningEffort: "low" }, { reasoningEffort: "high" }] },
            { model: "gpt-b", isDefault: true, supportedReasoningEfforts: ["medium", "medium"] },
            { name: 3 },
          ],
        },
      }),
      codexEvent("thread/started", { data: { thread: { id: "thr-1" } } }),
      codexEvent("skills/list", {
        data: { data: [{ cwd: "/repo", skills: [{ name: "review", path: "/s/review/SKILL.md", description: "Reviews" }] }] },
      }),
      codexEvent("turn/started", { turnId: "t-1" }),
      codexEvent("item/agentMessage/delta", { itemId: "i-1", text: "Hel" }),
      codexEvent("item/agentMessage/delta", { itemId: "i-1", text: "lo" }),
    ]);
    expect([session.status, session.conversationId, session.turnRunning, session.turnId]).toEqual(["running", "thr-1", true, "t-1"]);
    expect(session.models).toEqual([
      { id: "gpt-a", efforts: ["low", "high"], isDefault: false },
      { id: "gpt-b", efforts: ["medium"], isDefault: true },
    ]);
    expect(session.skills).toEqual([{ name: "review", path: "/s/review/SKILL.md", description: "Reviews" }]);
    expect(texts(session)).toEqual(["assistant:Hello"]);
    const done = foldCodex(
      [
        codexEvent("item/completed", { data: { item: { type: "agentMessage", id: "i-1", text: "Hello there" } } }),
        codexEvent("item/completed", { data: { item: { type: "commandExecution", id: "i-2", command: "ls", status: "completed" } } }),
        codexEvent("turn/completed", { turnId: "t-1", data: { turn: { id: "t-1", status: "failed", error: { message: "quota" } } } }),
      ],
      session,
    );
    expect(texts(done)).toEqual(["assistant:Hello there", "tool:Command: ls (completed)", "error:quota"]);
    expect([done.turnRunning, done.turnId]).toEqual([false, null]);
  });

  it("shows the turns a resumed thread holds, once each", () => {
    const resumed = codexEvent("thread/resumed", {
      data: {
        id: 3,
        result: {
          thread: {
            id: "thr-1",
            turns: [
              {
                id: "t-0",
                items: [
                  { type: "userMessage", id: "u-0", content: [{ type: "text", text: "Plant roses" }] },
                  { type: "reasoning", id: "r-0" },
                  { type: "agentMessage", id: "a-0", text: "Planted." },
                ],
              },
            ],
          },
        },
      },
    });
    const session = foldCodex([resumed, resumed]);
    expect([session.status, session.conversationId]).toEqual(["running", "thr-1"]);
    expect(texts(session)).toEqual(["user:Plant roses", "assistant:Planted."]);
  });

  it("keeps approval requests under their own ids until resolved", () => {
    const asked = foldCodex([
      codexEvent("item/commandExecution/requestApproval", { requestId: 7, data: { command: "ls" } }),
      codexEvent("item/fileChange/requestApproval", { requestId: "7", data: {} }),
      codexEvent("item/tool/requestUserInput", { requestId: 8, data: {} }),
    ]);
    expect(asked.approvals.map((approval) => approval.requestId)).toEqual([7, "7"]);
    const resolved = foldCodex([codexEvent("serverRequest/resolved", { requestMethod: null, data: { requestId: 7 } })], asked);
    expect(resolved.approvals.map((approval) => approval.requestId)).toEqual(["7"]);
  });

  it("reports errors of the app-server", () => {
    const session = foldCodex([
      codexEvent("rpc/error", { text: "turn/steer failed: no active turn" }),
      codexEvent("error", { data: { error: { message: "stream disconnected" } } }),
    ]);
    expect(texts(session)).toEqual(["error:turn/steer failed: no active turn", "error:stream disconnected"]);
  });
});

describe("the command and skill picker", () => {
  const catalog = [
    { name: "review", path: "/h/.claude/skills/review/SKILL.md", description: "Review code", kind: "skill" as const },
    { name: "compact", path: "", description: null, kind: "command" as const },
    { name: "pre-review", path: "/p/commands/pre-review.md", description: null, kind: "command" as const },
  ];

  it("offers entries only while a slash word is typed, starting matches first, each name once", () => {
    expect([slashQuery("/rev"), slashQuery("/review now"), slashQuery("say /rev")]).toEqual(["rev", null, null]);
    const skills = [{ name: "review", path: "/other", description: null }, { name: "reviewer", path: "/r", description: null }];
    expect(pickerEntries("/rev", catalog, skills).map((entry) => entry.name)).toEqual(["review", "reviewer", "pre-review"]);
    expect(pickerEntries("/", catalog, []).length).toBe(3);
    expect(pickerEntries("hello", catalog, [])).toEqual([]);
  });
});
