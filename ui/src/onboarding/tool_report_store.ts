// The tool compatibility report (Git, Claude Code, Codex, GitHub CLI) and the
// three probes. Every report request and every probe answers the whole
// report; the newest request that has answered is the one shown, so a slow
// answer never replaces a newer one. A probe's own result is kept apart, so
// it is shown even when a later report overtook the probe's answer.

import { agentDetection } from "../agents/agent_settings_store";
import { errorText } from "../bridge/invoke";
import { toolCompatibility, type CapabilityResult, type CapabilityStatus, type ProbeName, type ToolReport, type ToolStatus } from "../bridge/settings";
import { Store, useStore } from "../state/store";

export interface ProbeState {
  running: boolean;
  // The probed capability's row from the probe's own answer.
  result: CapabilityResult | null;
  // The command itself failed (detection off, program not found).
  error: string | null;
}

export interface ToolReportState {
  reports: ToolReport[] | null;
  loading: boolean;
  error: string | null;
  probes: Record<ProbeName, ProbeState>;
}

const idleProbe: ProbeState = { running: false, result: null, error: null };

const initial: ToolReportState = {
  reports: null,
  loading: false,
  error: null,
  probes: { claude: idleProbe, codex: idleProbe, gh: idleProbe },
};

export const toolReportStore = new Store<ToolReportState>(initial);
export const useToolReport = () => useStore(toolReportStore);

// The capability each probe checks, and the button that runs it (the report's
// own pending texts name these buttons).
export const PROBES: Record<ProbeName, { capability: string; action: string }> = {
  claude: { capability: "claude_handshake", action: "Check Claude handshake" },
  codex: { capability: "codex_handshake", action: "Check Codex handshake" },
  gh: { capability: "gh_auth_status", action: "Check GitHub CLI authentication" },
};

const STATUS_WORDS: Record<ToolStatus, string> = {
  detected: "Found",
  missing: "Not found",
  disabled: "Disabled",
  version_unavailable: "Version unknown",
};

export interface ToolRow {
  tool: ToolReport["tool"];
  label: string;
  status: ToolStatus;
  statusWord: string;
  path: string | null;
  version: string | null;
  message: string;
  // How many capabilities have each status, in the order shown.
  counts: { status: CapabilityStatus; count: number }[];
  capabilities: CapabilityResult[];
  probe: ProbeName | null;
}

const COUNT_ORDER: CapabilityStatus[] = ["unsupported", "unverified", "supported", "disabled", "missing"];

// The report as the rows the page shows, in the report's own order.
export function toolRows(reports: ToolReport[]): ToolRow[] {
  return reports.map((report) => ({
    tool: report.tool,
    label: report.label,
    status: report.status,
    statusWord: STATUS_WORDS[report.status] ?? report.status,
    path: report.path,
    version: report.version,
    message: report.message,
    counts: COUNT_ORDER.map((status) => ({
      status,
      count: report.capabilities.filter((row) => row.status === status).length,
    })).filter((entry) => entry.count > 0),
    capabilities: report.capabilities,
    probe: report.tool === "git" ? null : report.tool,
  }));
}

// What a program setting left blank stands for, as the report found it: the
// program that serves (the bundled Git, say), or that none was found.
export function blankProgramText(program: string, report: ToolReport | undefined): string {
  if (report?.status === "missing") return `no ${program} found on the search path`;
  if (report && report.status !== "disabled" && report.path !== null) return `${program} found at ${report.path} is used`;
  return `${program} on the search path`;
}

export const reportOf = (reports: ToolReport[] | null, tool: ToolReport["tool"]) =>
  reports?.find((report) => report.tool === tool);

// A probe can run once its tool's program was found and none of it runs.
export function probeAvailable(row: ToolRow, probes: Record<ProbeName, ProbeState>): boolean {
  return row.probe !== null && row.path !== null && !probes[row.probe].running;
}

// The probed capability's row in a report.
export function probeResult(reports: ToolReport[], probe: ProbeName): CapabilityResult | null {
  const capability = PROBES[probe].capability;
  return reports.find((report) => report.tool === probe)?.capabilities.find((row) => row.id === capability) ?? null;
}

let requested = 0;
let shown = 0;
let pendingQueries = 0;

// Shows `reports` unless an answer to a newer request is already shown.
function show(request: number, reports: ToolReport[]): void {
  if (request < shown) return;
  shown = request;
  toolReportStore.set({ reports, error: null });
}

function setProbe(probe: ProbeName, change: Partial<ProbeState>): void {
  const probes = toolReportStore.get().probes;
  toolReportStore.set({ probes: { ...probes, [probe]: { ...probes[probe], ...change } } });
}

// Reads the report; `refresh` looks the programs up again.
export async function loadToolReport(refresh = false): Promise<void> {
  const request = ++requested;
  pendingQueries += 1;
  toolReportStore.set({ loading: true });
  try {
    show(request, await toolCompatibility.query(agentDetection(), refresh));
  } catch (reason) {
    if (request >= shown) toolReportStore.set({ error: errorText(reason) });
  } finally {
    pendingQueries -= 1;
    toolReportStore.set({ loading: pendingQueries > 0 });
  }
}

export async function runProbe(probe: ProbeName): Promise<void> {
  if (toolReportStore.get().probes[probe].running) return;
  const request = ++requested;
  setProbe(probe, { running: true, result: null, error: null });
  try {
    const reports = await toolCompatibility.probe(probe, agentDetection());
    setProbe(probe, { running: false, result: probeResult(reports, probe) });
    show(request, reports);
  } catch (reason) {
    setProbe(probe, { running: false, error: errorText(reason) });
  }
}

// For tests: back to the state before the first report.
export function resetToolReport(): void {
  requested = 0;
  shown = 0;
  pendingQueries = 0;
  toolReportStore.set(initial);
}
