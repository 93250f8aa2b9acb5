// The agents panel of the console for the shown worktree: the agent sessions
// running in it, the stored sessions offered for resuming (searchable, for
// this repository only or all), and the live transcript of one session.

import { agentSessions, type ActiveAgentSession, type AgentName, type AgentSessionSummary } from "../bridge/agent_sessions";
import { errorText } from "../bridge/invoke";
import { attachments } from "../bridge/agents";
import { Store, useStore } from "../state/store";
import type { LiveSession } from "./live_session";
import { goneSessionText, liveSessionsStore, showLiveSession } from "./live_sessions_store";
import { TranscriptFeed, type TranscriptView } from "./transcript_feed";

export interface AgentPanelState {
  cwd: string | null;
  agent: AgentName;
  running: ActiveAgentSession[];
  runningError: string | null;
  search: string;
  repoOnly: boolean;
  recent: AgentSessionSummary[];
  recentLoading: boolean;
  recentError: string | null;
  // Why the stored session asked for could not be resumed.
  resumeError: string | null;
  transcript: TranscriptView | null;
  transcriptTitle: string;
  // The agent sessions terminal tabs were linked to in this run, oldest first.
  linked: string[];
  // A linked session whose transcript opens when the panel of its worktree shows next.
  follow: { cwd: string; agent: AgentName; sessionId: string; title: string } | null;
}

const ACTIVE_POLL_MS = 3000;
// Enough to mark every session linked in a long day's work as this program's.
const LINKED_KEPT = 256;
const SEARCH_DELAY_MS = 250;
const RECENT_LIMIT = 50;

export const agentPanelStore = new Store<AgentPanelState>({
  cwd: null,
  agent: "claude",
  running: [],
  runningError: null,
  search: "",
  repoOnly: true,
  recent: [],
  recentLoading: false,
  recentError: null,
  resumeError: null,
  transcript: null,
  transcriptTitle: "",
  linked: [],
  follow: null,
});
export const useAgentPanel = () => useStore(agentPanelStore);

const feed = new TranscriptFeed(
  (agent, sessionId, knownRevision, forceSubagentScan) =>
    agentSessions.transcript("agent-transcript", agent, sessionId, knownRevision, forceSubagentScan),
  (transcript) => agentPanelStore.set({ transcript }),
);

let activeTimer: ReturnType<typeof setTimeout> | undefined;
let searchTimer: ReturnType<typeof setTimeout> | undefined;
let watching = false;

async function refreshRunning(): Promise<void> {
  clearTimeout(activeTimer);
  try {
    const rows = await agentSessions.active();
    agentPanelStore.set({ running: rows, runningError: null });
  } catch (reason) {
    agentPanelStore.set({ runningError: errorText(reason) });
  }
  if (watching) activeTimer = setTimeout(() => void refreshRunning(), ACTIVE_POLL_MS);
}

// The agent sessions this run of the application started or resumed: the
// running ones, those of the live views and those of terminal tabs.
export function ownedSessionIds(): string[] {
  const owned = new Set<string>(agentPanelStore.get().linked);
  for (const row of agentPanelStore.get().running) if (row.agentSessionId !== null) owned.add(row.agentSessionId);
  for (const session of Object.values(liveSessionsStore.get().sessions)) {
    if (session.conversationId !== null) owned.add(session.conversationId);
  }
  return [...owned];
}

export async function refreshRecent(): Promise<void> {
  const { cwd, agent, search, repoOnly } = agentPanelStore.get();
  if (cwd === null) return;
  agentPanelStore.set({ recentLoading: true });
  try {
    const answer = await agentSessions.recent("agent-recent", {
      agent,
      cwd,
      ownedSessionIds: ownedSessionIds(),
      searchQuery: search.trim() === "" ? null : search,
      repoOnly,
      limit: RECENT_LIMIT,
    });
    if (answer.stale) return;
    agentPanelStore.set({ recent: answer.value, recentLoading: false, recentError: null });
  } catch (reason) {
    agentPanelStore.set({ recentLoading: false, recentError: errorText(reason) });
  }
}

// Shows the panel for `cwd` while `open`; polls the running sessions and
// the transcript only then.
export function watchAgentPanel(cwd: string | null, open: boolean): () => void {
  watching = open && cwd !== null;
  if (agentPanelStore.get().cwd !== cwd) {
    feed.close();
    agentPanelStore.set({ cwd, recent: [], recentError: null });
  }
  if (watching) {
    void refreshRunning();
    void refreshRecent();
    openFollowed();
  }
  return () => {
    watching = false;
    clearTimeout(activeTimer);
    clearTimeout(searchTimer);
    feed.close();
    // Attachments a day old are not needed any more once the panel closes.
    if (open) void attachments.cleanup().catch(() => undefined);
  };
}

export function chooseAgent(agent: AgentName) {
  agentPanelStore.set({ agent, recent: [] });
  void refreshRecent();
}

export function setSearch(search: string) {
  agentPanelStore.set({ search });
  clearTimeout(searchTimer);
  searchTimer = setTimeout(() => void refreshRecent(), SEARCH_DELAY_MS);
}

export function setRepoOnly(repoOnly: boolean) {
  agentPanelStore.set({ repoOnly });
  void refreshRecent();
}

export function showTranscript(agent: AgentName, sessionId: string, title: string) {
  agentPanelStore.set({ transcriptTitle: title });
  feed.show(agent, sessionId);
}

// Whether the stored session `id` can still be resumed; when its file is
// gone the panel says so and lists the sessions again.
export async function resumable(agent: AgentName, cwd: string, id: string): Promise<boolean> {
  const gone = await goneSessionText(agent, cwd, id);
  agentPanelStore.set({ resumeError: gone });
  if (gone !== null) void refreshRecent();
  return gone === null;
}

export function closeTranscript() {
  feed.close();
}

function openFollowed() {
  const { follow, cwd } = agentPanelStore.get();
  if (follow === null || follow.cwd !== cwd) return;
  agentPanelStore.set({ follow: null });
  showLiveSession(null);
  showTranscript(follow.agent, follow.sessionId, follow.title);
}

// A terminal tab in `cwd` runs the agent session `sessionId`: it is this
// program's, and its transcript opens (now when the panel shows `cwd`, else
// when it shows next) and follows the session.
export function linkAgentSession(cwd: string, agent: AgentName, sessionId: string, title: string) {
  const linked = [...agentPanelStore.get().linked.filter((id) => id !== sessionId), sessionId].slice(-LINKED_KEPT);
  agentPanelStore.set({ linked, follow: { cwd, agent, sessionId, title } });
  if (watching && agentPanelStore.get().cwd === cwd) {
    openFollowed();
    void refreshRecent();
  }
}

// What "Running here" says when the process list holds no session of this
// worktree: a session of the panel itself may still run, or wait for the
// user's approval.
export function noneRunningText(liveHere: LiveSession[]): string {
  const active = liveHere.filter((session) => session.status === "starting" || session.status === "running");
  if (active.some((session) => session.approvals.length > 0)) {
    return "No other agent session is running in this worktree; the session above waits for your approval";
  }
  if (active.length > 0) return "No other agent session is running in this worktree";
  return "No agent session is running in this worktree";
}
