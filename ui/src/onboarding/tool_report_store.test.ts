import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { CapabilityResult, ToolReport } from "../bridge/settings";
import { FakeChannel, settle } from "../testing/fake_channel";
import {
  blankProgramText,
  loadToolReport,
  probeAvailable,
  resetToolReport,
  runProbe,
  toolReportStore,
  toolRows,
} from "./tool_report_store";

let channel: FakeChannel;

beforeEach(() => {
  resetToolReport();
  channel = new FakeChannel();
  (globalThis as { webkit?: unknown }).webkit = { messageHandlers: { quorvanta: channel } };
});

afterEach(() => {
  delete (globalThis as { webkit?: unknown }).webkit;
});

const capability = (id: string, status: CapabilityResult["status"], detail = `${id} ${status}`): CapabilityResult => ({
  id,
  label: id,
  status,
  detail,
});

const report = (tool: ToolReport["tool"], change: Partial<ToolReport> = {}): ToolReport => ({
  tool,
  label: tool,
  status: "detected",
  path: `/usr/bin/${tool}`,
  version: "1.0.0",
  message: "Executable detected.",
  capabilities: [],
  ...change,
});

// The four reports a command answers, with the gh sign-in row as given.
const reports = (ghAuth: CapabilityResult["status"], detail = "") => [
  report("git"),
  report("claude", { capabilities: [capability("claude_handshake", "unverified")] }),
  report("codex"),
  report("gh", { capabilities: [capability("gh_auth_status", ghAuth, detail)] }),
];

describe("toolRows", () => {
  it("keeps the report's order, words the status, counts the capabilities worst first and gives each agent tool its probe", () => {
    const rows = toolRows([
      report("git", {
        capabilities: [capability("a", "supported"), capability("b", "unsupported"), capability("c", "supported")],
      }),
      report("claude", {
        status: "disabled",
        path: null,
        version: null,
        capabilities: [capability("claude_session", "disabled")],
      }),
      report("codex", { status: "missing", path: null, version: null }),
      report("gh", {
        status: "version_unavailable",
        version: null,
        capabilities: [capability("gh_api_json", "unverified"), capability("gh_pr_files", "supported")],
      }),
    ]);
    expect(rows.map((row) => [row.tool, row.statusWord, row.counts, row.probe])).toEqual([
      ["git", "Found", [{ status: "unsupported", count: 1 }, { status: "supported", count: 2 }], null],
      ["claude", "Disabled", [{ status: "disabled", count: 1 }], "claude"],
      ["codex", "Not found", [], "codex"],
      ["gh", "Version unknown", [{ status: "unverified", count: 1 }, { status: "supported", count: 1 }], "gh"],
    ]);
  });

  it.each([
    ["a found program", "/usr/bin/gh", false, true],
    ["no program", null, false, false],
    ["a probe already running", "/usr/bin/gh", true, false],
  ])("offers the probe with %s: %s", (_, path, running, offered) => {
    const [row] = toolRows([report("gh", { path })]);
    const probes = toolReportStore.get().probes;
    expect(probeAvailable(row, { ...probes, gh: { ...probes.gh, running } })).toBe(offered);
  });
});

describe("a blank program setting", () => {
  it.each([
    ["the program the report found, bundled Git included", report("git", { path: "/opt/q/git/bin/git" }), "git found at /opt/q/git/bin/git is used"],
    ["that none was found", report("claude", { status: "missing", path: null }), "no claude found on the search path"],
    ["the search path while detection is off", report("codex", { status: "disabled", path: null }), "codex on the search path"],
    ["the search path before the report arrived", undefined, "gh on the search path"],
  ])("says %s", (_, found, expected) => {
    expect(blankProgramText(found?.tool ?? "gh", found)).toBe(expected);
  });
});

describe("the report shown", () => {
  it("keeps the newer answer when an older request answers last, and the probe's own result either way", async () => {
    const loading = loadToolReport(true);
    const probing = runProbe("gh");
    await settle();
    expect(channel.sent().map((text) => text.split(" ")[0])).toEqual([
      "query_tool_compatibility",
      "probe_gh_compatibility",
    ]);
    expect(channel.calls[0].args).toEqual({
      settings: { claude: { enabled: true, executablePath: "" }, codex: { enabled: true, executablePath: "" } },
      refresh: true,
    });
    expect(toolReportStore.get().probes.gh.running).toBe(true);

    channel.calls[1].resolve(reports("supported", "Authenticated to github.com as octo. No token was read or stored."));
    await probing;
    channel.calls[0].resolve(reports("unverified"));
    await loading;

    const state = toolReportStore.get();
    expect(state.reports?.[3].capabilities[0].status).toBe("supported");
    expect(state.loading).toBe(false);
    expect(state.probes.gh).toEqual({
      running: false,
      error: null,
      result: capability("gh_auth_status", "supported", "Authenticated to github.com as octo. No token was read or stored."),
    });
  });

  it("shows a report asked for after a probe over the probe's answer, and keeps the probe's result", async () => {
    const probing = runProbe("gh");
    const loading = loadToolReport();
    await settle();
    channel.calls[1].resolve(reports("unverified", "later"));
    await loading;
    channel.calls[0].resolve(reports("unsupported", "The installed GitHub CLI does not support the authentication check command."));
    await probing;

    const state = toolReportStore.get();
    expect(state.reports?.[3].capabilities[0].detail).toBe("later");
    expect(state.probes.gh.result?.status).toBe("unsupported");
  });

  it("keeps a probe command's refusal with the probe and the last report in place", async () => {
    const loading = loadToolReport();
    await settle();
    channel.last().resolve(reports("unverified"));
    await loading;

    const probing = runProbe("claude");
    await settle();
    channel.last().reject("Claude Code executable was not found.");
    await probing;

    const state = toolReportStore.get();
    expect(state.probes.claude).toEqual({ running: false, result: null, error: "Claude Code executable was not found." });
    expect(state.reports).toHaveLength(4);
    expect(state.error).toBeNull();
  });
});
