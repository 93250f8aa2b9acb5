import { invoke, invokeLatest } from "./invoke";

// The coding agents' sessions: the running ones, the stored ones offered for
// resuming, and a session's transcript.
export type AgentName = "claude" | "codex";

export interface ActiveAgentSession {
  provider: AgentName;
  runtimeSessionId: string;
  agentSessionId: string | null;
  cwd: string;
  pid: number;
}

export interface AgentSessionSummary {
  id: string;
  title: string;
  lastMessage: string;
  origin: string | null;
  updatedAt: number;
  owned: boolean;
}

export interface AgentTranscriptActivityFile {
  path: string;
  additions: number;
  deletions: number;
  hunks: { index: number; header: string; additions: number; deletions: number }[];
}

export interface AgentTranscriptMessage {
  id: string;
  role: "user" | "assistant" | "activity";
  text: string;
  activityKind: "fileChange" | "command" | "backgroundReview" | "compaction" | null;
  activityTitle: string | null;
  activityDetail: string | null;
  activityOutput: string | null;
  activityStatus: string | null;
  activityFiles: AgentTranscriptActivityFile[];
  imagePaths: string[];
  agentLabel: string | null;
  agentId: string | null;
  agentActive: boolean | null;
  occurredAt: string;
}

export interface AgentTranscriptSnapshot {
  revision: number;
  messages: AgentTranscriptMessage[];
}

export interface RecentAgentSessionsQuery {
  agent: AgentName;
  cwd: string;
  // The sessions this application started, which the answer marks as `owned`.
  ownedSessionIds: string[];
  searchQuery: string | null;
  repoOnly: boolean;
  limit: number | null;
}

export const agentSessions = {
  active: () => invoke<ActiveAgentSession[]>("query_active_agent_sessions"),
  recent: (slot: string, query: RecentAgentSessionsQuery) =>
    invokeLatest<AgentSessionSummary[]>(slot, "query_recent_agent_sessions", { ...query }),
  // `forceSubagentScan` reads the sub-agents' files now instead of at the next periodic scan.
  transcript: (
    slot: string,
    agent: AgentName,
    sessionId: string,
    knownRevision: number | null,
    forceSubagentScan = false,
  ) =>
    invokeLatest<AgentTranscriptSnapshot>(slot, "read_agent_session_messages", {
      agent,
      sessionId,
      knownRevision,
      forceSubagentScan,
    }),
  // The session the agent created in `cwd` since `startedAfter` (ms since the epoch), or null.
  latest: (agent: AgentName, cwd: string, startedAfter: number) =>
    invoke<string | null>("query_latest_agent_session", { agent, cwd, startedAfter: Math.max(0, Math.floor(startedAfter)) }),
  // Whether the agent still has the session's file.
  exists: (agent: AgentName, cwd: string, sessionId: string) =>
    invoke<boolean>("query_agent_session_exists", { agent, cwd, sessionId }),
  // Runs the agent's own program in a console terminal, resuming a session when given.
  startInTerminal: (sessionId: string, cwd: string, agent: AgentName, resumeSessionId: string | null) =>
    invoke<null>("start_agent_session", { sessionId, cwd, agent, resumeSessionId }),
};
