import { describe, expect, it } from "vitest";
import type { AgentName } from "../bridge/agent_sessions";
import type { TerminalProcessInfo } from "../bridge/terminals";
import { AgentTabWatch, type AgentTabState } from "./agent_tab_watch";

// A tab whose processes and session files the test sets, at a clock it moves.
function tab(resumeSessionId: string | null = null) {
  const world = {
    clock: 1000,
    running: { kind: "shell", command: "bash", pid: 5 } as TerminalProcessInfo,
    // The session files: agent, creation time and id.
    files: [] as { agent: AgentName; cwd: string; createdAt: number; id: string }[],
    asked: [] as number[],
  };
  const states: AgentTabState[] = [];
  const watch = new AgentTabWatch(
    {
      processInfo: async () => world.running,
      latest: async (agent, cwd, startedAfter) => {
        world.asked.push(startedAfter);
        const found = world.files.filter((file) => file.agent === agent && file.cwd === cwd && file.createdAt >= startedAfter);
        return found.at(-1)?.id ?? null;
      },
      now: () => world.clock,
    },
    "/repo",
    resumeSessionId,
    (state) => states.push(state),
  );
  return { world, watch, states };
}

describe("a terminal tab's agent", () => {
  it("is recognised from its process and linked to the session created since the shell was last alone", async () => {
    const { world, watch, states } = tab();
    world.files.push({ agent: "claude", cwd: "/repo", createdAt: 2000, id: "older" });
    world.clock = 3000;
    await watch.poll("t1");
    expect(states).toEqual([]);

    world.running = { kind: "claude", command: "node /bin/claude", pid: 9 };
    world.clock = 5000;
    await watch.poll("t1");
    // The agent has not written its file yet; the older session is not taken.
    expect(watch.current).toEqual({ agent: "claude", agentSessionId: null });
    expect(world.asked).toEqual([3000]);

    world.files.push({ agent: "claude", cwd: "/other", createdAt: 4000, id: "elsewhere" });
    world.files.push({ agent: "claude", cwd: "/repo", createdAt: 4000, id: "mine" });
    await watch.poll("t1");
    expect(watch.current).toEqual({ agent: "claude", agentSessionId: "mine" });
    await watch.poll("t1");
    expect(world.asked).toHaveLength(2);

    // The agent ends: the tab is the shell's again.
    world.running = { kind: "shell", command: "bash", pid: 5 };
    await watch.poll("t1");
    expect(states.at(-1)).toEqual({ agent: null, agentSessionId: null });
  });

  it("continues the session an agent button resumed, and forgets the agent on a restart", async () => {
    const { world, watch } = tab("resumed-1");
    world.running = { kind: "codex", command: "codex resume resumed-1", pid: 7 };
    await watch.poll("t1");
    expect(watch.current).toEqual({ agent: "codex", agentSessionId: "resumed-1" });
    expect(world.asked).toEqual([]);
    watch.restarted();
    expect(watch.current).toEqual({ agent: null, agentSessionId: null });
  });

  it("keeps what it knew when the process cannot be asked", async () => {
    const { watch, states } = tab();
    const failing = new AgentTabWatch(
      { processInfo: async () => Promise.reject("terminal session is not running"), latest: async () => null, now: () => 0 },
      "/repo",
      null,
      (state) => states.push(state),
    );
    await failing.poll("gone");
    await watch.poll("t1");
    expect(states).toEqual([]);
  });
});
