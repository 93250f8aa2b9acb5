// The Claude Code and Codex sessions run from the agents panel: started in a
// worktree, fed the user's turns, asked for approvals, interrupted, stopped
// and resumed. Each session listens to its event channel from before its
// start until it is closed.

import {
  agentTools,
  claude,
  codex,
  listenClaude,
  listenCodex,
  type ClaudeMcpServer,
  type CodexSkillSelection,
  type McpAction,
} from "../bridge/agents";
import { agentSessions, type AgentName } from "../bridge/agent_sessions";
import { errorText } from "../bridge/invoke";
import { Store, useStore } from "../state/store";
import { agentDetection, agentSettingsStore, modelForNewSession, rememberCodexRule } from "./agent_settings_store";
import { approvalAnswer, type ApprovalChoice, type ApprovalRequest } from "./approvals";
import { codexTurnOptions, type CodexTurnChoices } from "./codex_turn_options";
import {
  addLocalEntry,
  foldClaudeEvent,
  foldCodexEvent,
  newLiveSession,
  stopped,
  withoutApproval,
  type LiveSession,
} from "./live_session";

export interface Attachment {
  name: string;
  path: string;
  kind: "image" | "file";
  // A data: address of the image, for its thumbnail.
  thumbnail: string | null;
}

export interface McpState {
  servers: ClaudeMcpServer[];
  loading: boolean;
  error: string | null;
}

export interface LiveSessionsState {
  sessions: Record<string, LiveSession>;
  shown: string | null;
  mcp: Record<string, McpState>;
  // The last failure of an action on a session, shown in its view.
  errors: Record<string, string | null>;
}

export const liveSessionsStore = new Store<LiveSessionsState>({ sessions: {}, shown: null, mcp: {}, errors: {} });
export const useLiveSessions = () => useStore(liveSessionsStore);

const unlisten = new Map<string, () => void>();

function update(sessionId: string, change: (session: LiveSession) => LiveSession) {
  const { sessions } = liveSessionsStore.get();
  const session = sessions[sessionId];
  if (session === undefined) return;
  liveSessionsStore.set({ sessions: { ...sessions, [sessionId]: change(session) } });
}

function setError(sessionId: string, error: string | null) {
  liveSessionsStore.set({ errors: { ...liveSessionsStore.get().errors, [sessionId]: error } });
}

// Runs `action`; a failure is shown in the session's view.
async function attempt(sessionId: string, action: () => Promise<unknown>): Promise<boolean> {
  try {
    await action();
    setError(sessionId, null);
    return true;
  } catch (reason) {
    setError(sessionId, errorText(reason));
    return false;
  }
}

const newSessionId = (agent: AgentName) => `${agent}-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}`;

async function executableFor(agent: AgentName): Promise<string | null> {
  const found = await agentTools.available(agentDetection());
  return agent === "claude" ? found.claudePath : found.codexPath;
}

async function launch(session: LiveSession, resumeId: string | null): Promise<void> {
  const { sessionId, agent, cwd } = session;
  update(sessionId, (current) => ({ ...current, status: "starting" }));
  const started = await attempt(sessionId, async () => {
    const executablePath = await executableFor(agent);
    if (agent === "claude") {
      await claude.start({
        sessionId,
        cwd,
        resumeSessionId: resumeId,
        sessionRecap: agentSettingsStore.get().sessionRecap,
        permissionMode: agentSettingsStore.get().permissionMode,
        executablePath,
        model: modelForNewSession(),
      });
    } else {
      await codex.start({ sessionId, cwd, resumeThreadId: resumeId, executablePath });
    }
  });
  update(sessionId, (current) =>
    started ? (current.status === "starting" ? { ...current, status: "running" } : current) : { ...current, status: "stopped" },
  );
  // The skills and rate limits arrive as events once Codex has read them.
  if (started && agent === "codex") {
    void refreshCodexSkills(sessionId);
    void refreshRateLimits(sessionId);
  }
}

const AGENT_LABELS = { claude: "Claude Code", codex: "Codex" } as const;

// Why the stored session `id` cannot be resumed: its file is gone. Null when
// it is there, or when that cannot be asked (the start then says what failed).
export async function goneSessionText(agent: AgentName, cwd: string, id: string): Promise<string | null> {
  try {
    if (await agentSessions.exists(agent, cwd, id)) return null;
  } catch {
    return null;
  }
  return `The ${AGENT_LABELS[agent]} session ${id} cannot be resumed: its session file no longer exists.`;
}

// Starts a session of `agent` in `cwd`, continuing `resumeId` when given, and shows it.
export async function startLiveSession(agent: AgentName, cwd: string, resumeId: string | null = null): Promise<string> {
  const sessionId = newSessionId(agent);
  const session = { ...newLiveSession(sessionId, agent, cwd), conversationId: resumeId };
  const { sessions } = liveSessionsStore.get();
  liveSessionsStore.set({ sessions: { ...sessions, [sessionId]: session }, shown: sessionId });
  unlisten.set(
    sessionId,
    agent === "claude"
      ? listenClaude(sessionId, (event) => update(sessionId, (current) => foldClaudeEvent(current, event)))
      : listenCodex(sessionId, (event) => update(sessionId, (current) => foldCodexEvent(current, event))),
  );
  await launch(session, resumeId);
  return sessionId;
}

// Starts a stopped session again, continuing its conversation while its file is there.
export async function resumeLiveSession(sessionId: string): Promise<void> {
  const session = liveSessionsStore.get().sessions[sessionId];
  if (session === undefined || session.status !== "stopped") return;
  if (session.conversationId !== null) {
    const gone = await goneSessionText(session.agent, session.cwd, session.conversationId);
    if (gone !== null) {
      setError(sessionId, gone);
      return;
    }
  }
  await launch(session, session.conversationId);
}

export const showLiveSession = (sessionId: string | null) => liveSessionsStore.set({ shown: sessionId });

// The text sent for the attached files Claude Code reads by path.
export function withFileReferences(text: string, files: readonly Attachment[]): string {
  if (files.length === 0) return text;
  const references = files.map((file) => `@${file.path}`).join(" ");
  return text === "" ? references : `${text}\n\n${references}`;
}

// The user's message as the conversation shows it, naming what was attached.
function shownUserText(text: string, files: readonly Attachment[]): string {
  if (files.length === 0) return text;
  const names = `Attached: ${files.map((file) => file.name).join(", ")}`;
  return text === "" ? names : `${text}\n\n${names}`;
}

export interface TurnInput {
  text: string;
  attachments: readonly Attachment[];
  skill: CodexSkillSelection | null;
  // What a new Codex turn is asked to do differently (steering takes none).
  choices: CodexTurnChoices;
}

// Sends a turn, or steers the Codex turn that is running. Answers whether it went.
export async function sendTurn(sessionId: string, input: TurnInput): Promise<boolean> {
  const session = liveSessionsStore.get().sessions[sessionId];
  if (session === undefined || session.status !== "running") return false;
  const images = input.attachments.filter((file) => file.kind === "image");
  let sent: boolean;
  if (session.agent === "claude") {
    const text = withFileReferences(input.text, input.attachments);
    sent = await attempt(sessionId, () => claude.send(sessionId, text));
  } else {
    const text = withFileReferences(input.text, input.attachments.filter((file) => file.kind === "file"));
    const paths = images.map((image) => image.path);
    sent = await attempt(sessionId, () =>
      session.turnRunning && session.turnId !== null
        ? codex.steer(sessionId, session.turnId, text, paths, input.skill)
        : codex.send(sessionId, text, paths, codexTurnOptions(input.choices, input.skill)),
    );
  }
  if (sent) update(sessionId, (current) => addLocalEntry(current, "user", shownUserText(input.text, input.attachments)));
  return sent;
}

export async function interruptTurn(sessionId: string): Promise<void> {
  const session = liveSessionsStore.get().sessions[sessionId];
  if (session === undefined) return;
  if (session.agent === "claude") {
    // Claude Code's turn ends with its process; Resume continues the conversation.
    if (await attempt(sessionId, () => claude.interrupt(sessionId))) {
      update(sessionId, stopped);
    }
  } else if (session.turnId !== null) {
    const turnId = session.turnId;
    await attempt(sessionId, () => codex.interrupt(sessionId, turnId));
  }
}

export async function stopLiveSession(sessionId: string): Promise<void> {
  const session = liveSessionsStore.get().sessions[sessionId];
  if (session === undefined) return;
  const stop = session.agent === "claude" ? claude.stop : codex.stop;
  if (await attempt(sessionId, () => stop(sessionId))) {
    update(sessionId, stopped);
  }
}

// Stops the session if it runs and forgets it.
export async function closeLiveSession(sessionId: string): Promise<void> {
  const session = liveSessionsStore.get().sessions[sessionId];
  if (session === undefined) return;
  if (session.status !== "stopped") await stopLiveSession(sessionId);
  unlisten.get(sessionId)?.();
  unlisten.delete(sessionId);
  const { sessions, shown } = liveSessionsStore.get();
  const rest = { ...sessions };
  delete rest[sessionId];
  liveSessionsStore.set({ sessions: rest, shown: shown === sessionId ? null : shown });
}

// Sends the user's answer to an approval; answers the reason when it could not be sent.
export async function answerApproval(
  sessionId: string,
  request: ApprovalRequest,
  choice: ApprovalChoice,
): Promise<string | null> {
  const answer = approvalAnswer(request, choice);
  if (!answer.ok) return answer.error;
  const respond = request.agent === "claude" ? claude.respond : codex.respond;
  try {
    await respond(sessionId, request.requestId as string, answer.result);
  } catch (reason) {
    return errorText(reason);
  }
  if (choice.kind === "allowRule" && request.proposedRule !== null) rememberCodexRule(request.proposedRule);
  update(sessionId, (current) => withoutApproval(current, request.requestId));
  return null;
}

function setMcp(sessionId: string, change: Partial<McpState>) {
  const { mcp } = liveSessionsStore.get();
  const current = mcp[sessionId] ?? { servers: [], loading: false, error: null };
  liveSessionsStore.set({ mcp: { ...mcp, [sessionId]: { ...current, ...change } } });
}

export async function refreshMcpServers(sessionId: string): Promise<void> {
  setMcp(sessionId, { loading: true });
  try {
    setMcp(sessionId, { servers: await claude.mcpServers(sessionId), loading: false, error: null });
  } catch (reason) {
    setMcp(sessionId, { loading: false, error: errorText(reason) });
  }
}

export async function manageMcpServer(sessionId: string, name: string, action: McpAction): Promise<void> {
  setMcp(sessionId, { loading: true });
  try {
    await claude.manageMcpServer(sessionId, name, action);
  } catch (reason) {
    setMcp(sessionId, { loading: false, error: errorText(reason) });
    return;
  }
  await refreshMcpServers(sessionId);
}

export async function refreshCodexSkills(sessionId: string): Promise<void> {
  await attempt(sessionId, () => codex.refreshSkills(sessionId));
}

export async function refreshRateLimits(sessionId: string): Promise<void> {
  await attempt(sessionId, () => codex.refreshRateLimits(sessionId));
}
