import { afterEach, beforeEach, expect, it } from "vitest";
import { FakeChannel, settle } from "../testing/fake_channel";
import { closeLiveSession, liveSessionsStore } from "./live_sessions_store";
import { outsideRepositoryStore, startOutsideRepository } from "./outside_repository_store";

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

it("starts the agent in the prepared empty folder, or says why the folder could not be made", async () => {
  const failing = startOutsideRepository("claude");
  await settle();
  channel.last().reject("Permission denied (os error 13)");
  await failing;
  expect(outsideRepositoryStore.get()).toMatchObject({ origin: null, preparing: false, error: "Permission denied (os error 13)" });
  expect(liveSessionsStore.get().sessions).toEqual({});

  const starting = startOutsideRepository("codex");
  await settle();
  expect(channel.last().name).toBe("prepare_empty_agent_origin");
  channel.last().resolve("/data/quorvanta/empty-agent-origin");
  await settle();
  channel.last().resolve({ claude: false, claudePath: null, codex: true, codexPath: "/bin/codex" });
  await settle();
  expect(channel.last().name).toBe("start_codex_session");
  expect(channel.last().args).toMatchObject({ cwd: "/data/quorvanta/empty-agent-origin", executablePath: "/bin/codex" });
  channel.last().resolve(null);
  await starting;
  expect(outsideRepositoryStore.get()).toMatchObject({ origin: "/data/quorvanta/empty-agent-origin", error: null });
});
