import { describe, expect, it, vi } from "vitest";
import type { AgentTranscriptMessage, AgentTranscriptSnapshot } from "../bridge/agent_sessions";
import type { Latest } from "../bridge/invoke";
import { mergeTranscript, TranscriptFeed, type TranscriptView } from "./transcript_feed";

const message = (id: string, text = id): AgentTranscriptMessage => ({
  id,
  role: "assistant",
  text,
  activityKind: null,
  activityTitle: null,
  activityDetail: null,
  activityOutput: null,
  activityStatus: null,
  activityFiles: [],
  imagePaths: [],
  agentLabel: null,
  agentId: null,
  agentActive: null,
  occurredAt: "2026-12-14T10:00:00Z",
});

describe("mergeTranscript", () => {
  const shown = { revision: 4, messages: [message("a"), message("b")] };
  it.each([
    ["an answer with messages replaces the list", { revision: 5, messages: [message("c")] }, { revision: 5, messages: [message("c")] }],
    ["the same revision without messages keeps the list", { revision: 4, messages: [] }, shown],
    ["revision 0 (nothing readable now) keeps the list", { revision: 0, messages: [] }, shown],
    ["a newer revision without messages empties it", { revision: 6, messages: [] }, { revision: 6, messages: [] }],
  ])("%s", (_case, answer: AgentTranscriptSnapshot, expected) => {
    expect(mergeTranscript(shown, answer)).toEqual(expected);
  });
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

describe("TranscriptFeed", () => {
  it("sends the revision it shows, keeps its list on an empty answer and drops answers for a session no longer shown", async () => {
    const asked: { sessionId: string; known: number | null; answer: ReturnType<typeof deferred<Latest<AgentTranscriptSnapshot>>> }[] = [];
    const views: (TranscriptView | null)[] = [];
    const feed = new TranscriptFeed(
      (_agent, sessionId, known) => {
        const answer = deferred<Latest<AgentTranscriptSnapshot>>();
        asked.push({ sessionId, known, answer });
        return answer.promise;
      },
      (view) => views.push(view),
      0,
    );
    const settle = () => new Promise((resolve) => setTimeout(resolve, 5));

    feed.show("claude", "one");
    asked[0].answer.resolve({ stale: false, value: { revision: 3, messages: [message("a")] } });
    // The next poll is a timer of its own: on a busy machine it may come after settle's.
    await vi.waitFor(() => expect(asked.length).toBeGreaterThan(1));
    expect(asked[1]).toMatchObject({ sessionId: "one", known: 3 });
    asked[1].answer.resolve({ stale: false, value: { revision: 3, messages: [] } });
    await settle();
    expect(feed.current?.transcript.messages.map((item) => item.id)).toEqual(["a"]);

    // Another session is chosen while a poll of the first is out.
    await vi.waitFor(() => expect(asked.length).toBeGreaterThan(2));
    const late = asked[2];
    feed.show("codex", "two");
    late.answer.resolve({ stale: false, value: { revision: 9, messages: [message("late")] } });
    await settle();
    expect(feed.current).toMatchObject({ agent: "codex", sessionId: "two", loading: true });
    expect(feed.current?.transcript.messages).toEqual([]);
    await vi.waitFor(() => expect(asked.length).toBeGreaterThan(3));
    expect(asked[3]).toMatchObject({ sessionId: "two", known: null });
    feed.close();
    expect(views.at(-1)).toBeNull();
  });

  it("shows a failed read with its message and keeps the list it had", async () => {
    let calls = 0;
    let failed!: (view: TranscriptView) => void;
    const failure = new Promise<TranscriptView>((resolve) => (failed = resolve));
    const feed = new TranscriptFeed(
      async () => {
        calls += 1;
        if (calls === 1) return { stale: false, value: { revision: 1, messages: [message("a")] } };
        throw "session file unreadable";
      },
      (view) => {
        if (view !== null && view.error !== null) failed(view);
      },
      0,
    );
    feed.show("claude", "one");
    const view = await failure;
    feed.close();
    expect(view.error).toBe("session file unreadable");
    expect(view.transcript.messages.map((item) => item.id)).toEqual(["a"]);
  });

  it("reads again with the sub-agents scanned when the transcript names a new one, and only then", async () => {
    const subagent = (id: string, agentId: string) => ({ ...message(id), agentId, agentLabel: `Claude · ${agentId}` });
    const answers: AgentTranscriptSnapshot[] = [
      { revision: 1, messages: [subagent("s1", "known")] },
      { revision: 2, messages: [subagent("s1", "known"), message("b")] },
      { revision: 3, messages: [subagent("s1", "known"), subagent("s2", "fresh")] },
      { revision: 3, messages: [] },
      { revision: 4, messages: [subagent("s1", "known"), subagent("s2", "fresh"), message("c")] },
    ];
    const forced: boolean[] = [];
    const done = deferred<void>();
    const feed = new TranscriptFeed(
      async (_agent, _sessionId, _known, force) => {
        forced.push(force);
        if (forced.length === answers.length) done.resolve();
        return { stale: false, value: answers[Math.min(forced.length, answers.length) - 1] };
      },
      () => undefined,
      0,
    );
    feed.show("claude", "one");
    await done.promise;
    feed.close();
    // The first answer's "known" came from the full read, which scanned already.
    expect(forced).toEqual([false, false, false, true, false]);
  });
});
