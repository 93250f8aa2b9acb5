import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { bridge } from "../bridge/invoke";
import { FakeChannel, settle } from "../testing/fake_channel";
import { NO_CHOICES } from "./codex_turn_options";
import { setClaudeModel, setSessionRecap } from "./agent_settings_store";
import {
  answerApproval,
  closeLiveSession,
  interruptTurn,
  liveSessionsStore,
  resumeLiveSession,
  sendTurn,
  startLiveSession,
  type Attachment,
} from "./live_sessions_store";

let channel: FakeChannel;

beforeEach(() => {
  channel = new FakeChannel();
  (globalThis as { webkit?: unknown }).webkit = { messageHandlers: { quorvanta: channel } };
});

afterEach(async () => {
  for (const sessionId of Object.keys(liveSessionsStore.get().sessions)) {
    const closing = closeLiveSession(sessionId);
    await settle();
    channel.calls.filter((call) => call.name.startsWith("stop_")).forEach((call) => call.resolve(null));
    await closing;
  }
  delete (globalThis as { webkit?: unknown }).webkit;
});

// Starts a session of `agent` whose program is found, and answers its start.
async function started(agent: "claude" | "codex"): Promise<string> {
  const starting = startLiveSession(agent, "/repo");
  await settle();
  channel.call(
    'query_available_agents {"settings":{"claude":{"enabled":true,"executablePath":""},"codex":{"enabled":true,"executablePath":""}}}',
  ).resolve({ claude: true, claudePath: "/bin/claude", codex: true, codexPath: "/bin/codex" });
  await settle();
  channel.last().resolve(null);
  return starting;
}

const event = (channelName: string, payload: object) => bridge.receiveEvent(channelName, JSON.stringify(payload));
const session = (sessionId: string) => liveSessionsStore.get().sessions[sessionId];
const image: Attachment = { name: "a.png", path: "/cache/agent-image-1.png", kind: "image", thumbnail: null };
const notes: Attachment = { name: "n.md", path: "/cache/agent-file-2-n.md", kind: "file", thumbnail: null };

describe("live Codex sessions", () => {
  it("starts with the found program, sends a turn, then steers the running turn", async () => {
    const id = await started("codex");
    expect(channel.calls[1].name).toBe("start_codex_session");
    expect(channel.calls[1].args).toEqual({ sessionId: id, cwd: "/repo", resumeThreadId: null, executablePath: "/bin/codex" });
    expect(session(id).status).toBe("running");
    // Skills and rate limits are asked for once Codex runs.
    await settle();
    expect(channel.sent().slice(2)).toEqual([
      `refresh_codex_skills {"sessionId":"${id}"}`,
      `refresh_codex_rate_limits {"sessionId":"${id}"}`,
    ]);

    const choices = { model: "m-1", effort: "high", planMode: true, approvalPolicy: "", sandboxPolicy: "readOnly" };
    const first = sendTurn(id, { text: "fix it", attachments: [image, notes], skill: null, choices });
    await settle();
    expect(channel.last().name).toBe("send_codex_turn");
    expect(channel.last().args).toEqual({
      sessionId: id,
      text: "fix it\n\n@/cache/agent-file-2-n.md",
      imagePaths: ["/cache/agent-image-1.png"],
      options: {
        model: "m-1",
        effort: "high",
        collaborationMode: "plan",
        approvalPolicy: null,
        sandboxPolicy: "readOnly",
        skill: null,
      },
    });
    channel.last().resolve(null);
    expect(await first).toBe(true);

    event(`quorvanta:codex-event:${id}`, { sessionId: id, kind: "turn/started", turnId: "t-1", requestId: null, data: {} });
    const steering = sendTurn(id, { text: "rather this", attachments: [], skill: null, choices: NO_CHOICES });
    await settle();
    expect(channel.last().name).toBe("steer_codex_turn");
    expect(channel.last().args).toEqual({ sessionId: id, turnId: "t-1", text: "rather this", imagePaths: [], skill: null });
    channel.last().resolve(null);
    await steering;

    const interrupting = interruptTurn(id);
    await settle();
    expect(channel.last().args).toEqual({ sessionId: id, turnId: "t-1" });
    channel.last().resolve(null);
    await interrupting;
    expect(session(id).entries.map((entry) => entry.text)).toEqual(["fix it\n\nAttached: a.png, n.md", "rather this"]);
  });

  it("answers an approval under its own id and removes it; a refused answer keeps it", async () => {
    const id = await started("codex");
    event(`quorvanta:codex-event:${id}`, {
      sessionId: id,
      kind: "item/commandExecution/requestApproval",
      requestId: 7,
      requestMethod: "item/commandExecution/requestApproval",
      data: { command: "ls" },
    });
    const request = session(id).approvals[0];

    const failing = answerApproval(id, request, { kind: "allow" });
    await settle();
    channel.last().reject("Codex session is not running");
    expect(await failing).toBe("Codex session is not running");
    expect(session(id).approvals).toHaveLength(1);

    const answering = answerApproval(id, request, { kind: "allowForSession" });
    await settle();
    expect(channel.last().name).toBe("respond_codex_request");
    expect(channel.last().args).toEqual({ sessionId: id, requestId: 7, result: { decision: "acceptForSession" } });
    channel.last().resolve(null);
    expect(await answering).toBeNull();
    expect(session(id).approvals).toHaveLength(0);
  });
});

describe("live Claude Code sessions", () => {
  it("starts with the chosen model and recap; the turn carries no options", async () => {
    setClaudeModel("claude-chosen-1");
    setSessionRecap(true);
    try {
      const id = await started("claude");
      expect(channel.calls[1].args).toMatchObject({ sessionId: id, model: "claude-chosen-1", sessionRecap: true });
      const sending = sendTurn(id, { text: "hi", attachments: [], skill: null, choices: NO_CHOICES });
      await settle();
      expect(channel.last().args).toEqual({ sessionId: id, text: "hi", options: null });
      channel.last().resolve(null);
      await sending;
    } finally {
      setClaudeModel("");
      setSessionRecap(false);
    }
  });

  it("sends file references in the text and stops on interrupt, keeping the conversation to resume", async () => {
    const id = await started("claude");
    expect(channel.calls[1].args).toMatchObject({
      sessionId: id,
      permissionMode: "manual",
      executablePath: "/bin/claude",
      resumeSessionId: null,
      model: null,
      sessionRecap: false,
    });
    event(`quorvanta:claude-event:${id}`, { sessionId: id, kind: "session/started", conversationId: "conv-9", data: {} });

    const sending = sendTurn(id, { text: "", attachments: [notes], skill: null, choices: NO_CHOICES });
    await settle();
    expect(channel.last().args).toEqual({ sessionId: id, text: "@/cache/agent-file-2-n.md", options: null });
    channel.last().resolve(null);
    await sending;

    const interrupting = interruptTurn(id);
    await settle();
    expect(channel.last().name).toBe("interrupt_claude_turn");
    channel.last().resolve(null);
    await interrupting;
    expect([session(id).status, session(id).conversationId]).toEqual(["stopped", "conv-9"]);
    // A stopped session takes no turn.
    expect(await sendTurn(id, { text: "more", attachments: [], skill: null, choices: NO_CHOICES })).toBe(false);
  });

  it("says so instead of resuming a conversation whose session file is gone", async () => {
    const id = await started("claude");
    event(`quorvanta:claude-event:${id}`, { sessionId: id, kind: "session/started", conversationId: "conv-gone", data: {} });
    event(`quorvanta:claude-event:${id}`, { sessionId: id, kind: "session/stopped", conversationId: null, data: {} });
    const resuming = resumeLiveSession(id);
    await settle();
    expect(channel.last().name).toBe("query_agent_session_exists");
    expect(channel.last().args).toEqual({ agent: "claude", cwd: "/repo", sessionId: "conv-gone" });
    channel.last().resolve(false);
    await resuming;
    expect(channel.calls.filter((call) => call.name === "start_claude_session")).toHaveLength(1);
    expect(liveSessionsStore.get().errors[id]).toBe(
      "The Claude Code session conv-gone cannot be resumed: its session file no longer exists.",
    );
    expect(session(id).status).toBe("stopped");
  });
});
