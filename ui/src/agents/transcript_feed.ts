// The live transcript of one agent session, read again while it is shown.
// The native side answers a poll that already holds the newest revision with
// no messages; the list shown is then kept, as it is when the session file
// cannot be read for a moment (revision 0). A transcript that names a
// sub-agent not seen before is read again at once with the sub-agents'
// files scanned, instead of at the native side's next periodic scan.

import type { AgentName, AgentTranscriptMessage, AgentTranscriptSnapshot } from "../bridge/agent_sessions";
import type { Latest } from "../bridge/invoke";
import { errorMessage } from "../terminals/terminal_session";

// The native side reads a changed file at most every two seconds.
export const TRANSCRIPT_POLL_MS = 2000;

export interface Transcript {
  revision: number;
  messages: AgentTranscriptMessage[];
}

export const EMPTY_TRANSCRIPT: Transcript = { revision: 0, messages: [] };

export function mergeTranscript(current: Transcript, answer: AgentTranscriptSnapshot): Transcript {
  if (answer.messages.length > 0) return { revision: answer.revision, messages: answer.messages };
  // Nothing found or not readable now: keep what is shown.
  if (answer.revision === 0 || answer.revision === current.revision) return current;
  // A newer revision without messages: the transcript is empty now.
  return { revision: answer.revision, messages: [] };
}

export type ReadTranscript = (
  agent: AgentName,
  sessionId: string,
  knownRevision: number | null,
  forceSubagentScan: boolean,
) => Promise<Latest<AgentTranscriptSnapshot>>;

// The sub-agents (and peer tasks) `messages` name that `known` does not hold.
export function newSubagents(known: ReadonlySet<string>, messages: readonly AgentTranscriptMessage[]): string[] {
  const found = new Set<string>();
  for (const message of messages) {
    if (message.agentId !== null && !known.has(message.agentId)) found.add(message.agentId);
  }
  return [...found];
}

export interface TranscriptView {
  agent: AgentName;
  sessionId: string;
  transcript: Transcript;
  loading: boolean;
  error: string | null;
}

export class TranscriptFeed {
  private view: TranscriptView | null = null;
  private timer: ReturnType<typeof setTimeout> | undefined;
  private shown = 0;
  // The sub-agents the shown transcript named so far; null before its first answer.
  private subagents: Set<string> | null = null;
  private scanSubagents = false;

  constructor(
    private readonly read: ReadTranscript,
    private readonly changed: (view: TranscriptView | null) => void,
    private readonly pollMs = TRANSCRIPT_POLL_MS,
  ) {}

  get current(): TranscriptView | null {
    return this.view;
  }

  show(agent: AgentName, sessionId: string): void {
    this.stop();
    this.shown += 1;
    this.subagents = null;
    this.scanSubagents = false;
    this.update({ agent, sessionId, transcript: EMPTY_TRANSCRIPT, loading: true, error: null });
    void this.poll(this.shown);
  }

  close(): void {
    this.stop();
    this.shown += 1;
    this.update(null);
  }

  private stop() {
    clearTimeout(this.timer);
    this.timer = undefined;
  }

  private async poll(shown: number): Promise<void> {
    const view = this.view;
    if (view === null || shown !== this.shown) return;
    const known = view.transcript.revision === 0 ? null : view.transcript.revision;
    const force = this.scanSubagents;
    this.scanSubagents = false;
    let again = this.pollMs;
    try {
      const answer = await this.read(view.agent, view.sessionId, known, force);
      if (shown !== this.shown || answer.stale || this.view === null) return;
      const named = newSubagents(this.subagents ?? new Set(), answer.value.messages);
      // The first read scanned the sub-agents already.
      if (this.subagents !== null && named.length > 0) {
        this.scanSubagents = true;
        again = 0;
      }
      this.subagents = new Set([...(this.subagents ?? []), ...named]);
      this.update({
        ...this.view,
        transcript: mergeTranscript(this.view.transcript, answer.value),
        loading: false,
        error: null,
      });
    } catch (reason) {
      if (shown !== this.shown || this.view === null) return;
      this.update({ ...this.view, loading: false, error: errorMessage(reason) });
    }
    if (shown === this.shown) this.timer = setTimeout(() => void this.poll(shown), again);
  }

  private update(view: TranscriptView | null) {
    this.view = view;
    this.changed(view);
  }
}
