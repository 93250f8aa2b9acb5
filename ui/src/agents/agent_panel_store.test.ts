import { afterEach, beforeEach, expect, it } from "vitest";
import { FakeChannel, settle } from "../testing/fake_channel";
import {
  agentPanelStore,
  linkAgentSession,
  noneRunningText,
  ownedSessionIds,
  refreshRecent,
  watchAgentPanel,
} from "./agent_panel_store";
import { newLiveSession } from "./live_session";
import { liveSessionsStore } from "./live_sessions_store";

let channel: FakeChannel;

beforeEach(() => {
  channel = new FakeChannel();
  (globalThis as { webkit?: unknown }).webkit = { messageHandlers: { quorvanta: channel } };
});

afterEach(() => {
  liveSessionsStore.set({ sessions: {} });
  delete (globalThis as { webkit?: unknown }).webkit;
});

it("marks as its own the stored sessions that run here or in a live view", async () => {
  agentPanelStore.set({
    cwd: "/repo",
    agent: "claude",
    running: [
      { provider: "claude", runtimeSessionId: "r1", agentSessionId: "from-running", cwd: "/repo", pid: 10 },
      { provider: "codex", runtimeSessionId: "r2", agentSessionId: null, cwd: "/repo", pid: 11 },
    ],
  });
  liveSessionsStore.set({
    sessions: {
      v1: { ...newLiveSession("v1", "claude", "/repo"), conversationId: "from-view" },
      v2: { ...newLiveSession("v2", "codex", "/repo"), conversationId: "from-running" },
      v3: newLiveSession("v3", "codex", "/repo"),
    },
  });

  const refreshing = refreshRecent();
  await settle();
  const call = channel.last();
  expect(call.name).toBe("query_recent_agent_sessions");
  expect(call.args.ownedSessionIds).toEqual(["from-running", "from-view"]);

  const stored = { id: "from-view", title: "t", lastMessage: "t", origin: "/repo", updatedAt: 1, owned: true };
  call.resolve([stored]);
  await refreshing;
  expect(agentPanelStore.get().recent).toEqual([stored]);
});

it("does not say that nothing runs while a session of the panel runs or waits for approval", () => {
  const session = (change: Partial<ReturnType<typeof newLiveSession>>) => ({ ...newLiveSession("v", "claude", "/repo"), ...change });
  const approval = {} as ReturnType<typeof newLiveSession>["approvals"][number];
  expect(noneRunningText([])).toBe("No agent session is running in this worktree");
  expect(noneRunningText([session({ status: "stopped", approvals: [approval] })])).toBe("No agent session is running in this worktree");
  expect(noneRunningText([session({ status: "running" })])).toBe("No other agent session is running in this worktree");
  expect(noneRunningText([session({ status: "running", approvals: [approval] })])).toBe(
    "No other agent session is running in this worktree; the session above waits for your approval",
  );
});

it("makes a session linked to a terminal tab its own and opens its transcript when the panel shows", async () => {
  agentPanelStore.set({ cwd: null, running: [], linked: [], follow: null });
  linkAgentSession("/garden", "claude", "tab-session-1", "Claude Code in a terminal");
  expect(ownedSessionIds()).toEqual(["tab-session-1"]);
  expect(channel.calls).toEqual([]);

  const stop = watchAgentPanel("/garden", true);
  await settle();
  const read = channel.calls.find((call) => call.name === "read_agent_session_messages");
  expect(read?.args).toMatchObject({ agent: "claude", sessionId: "tab-session-1" });
  expect(agentPanelStore.get()).toMatchObject({ transcriptTitle: "Claude Code in a terminal", follow: null });
  stop();
});
