// The first-run set-up and the settings: the Tools and SSH settings, which
// coding agents are looked for, the tools' compatibility report, the reader
// of repositories and the diagnostics log.

import { invoke, invokeLatest } from "./invoke";

// The first-run set-up and the Tools and SSH settings: the set-up snapshot,
// the configured Git and `gh` paths, the GitHub SSH key and its check.
export interface SetupSnapshot {
  firstRunEligible: boolean;
  gitPath: string | null;
  ghPath: string | null;
  sshConfigPresent: boolean;
  systemSshConfigured: boolean;
  githubSshKey: string | null;
  githubSshKeyIsAppOwned: boolean;
  githubPublicKey: string | null;
  githubAppOwnedSshKeyPath: string | null;
}

export interface SshIdentity {
  publicKey: string;
  // null: one of the SSH agent's keys.
  path: string | null;
}

export interface SshCheck {
  authenticated: boolean;
  message: string;
  systemIdentity: SshIdentity | null;
}

export type SetupTool = "git" | "gh";

export const setup = {
  query: (slot: string) => invokeLatest<SetupSnapshot>(slot, "query_setup"),
  // A blank path clears the setting.
  setToolPath: (tool: SetupTool, path: string) => invoke<SetupSnapshot>("set_setup_tool_path", { tool, path }),
  generateKey: () => invoke<SetupSnapshot>("generate_setup_ssh_key"),
  // A blank path clears the selection.
  selectKey: (path: string) => invoke<SetupSnapshot>("select_setup_ssh_key", { path }),
  removeKey: () => invoke<SetupSnapshot>("remove_setup_ssh_key"),
  checkSsh: () => invoke<SshCheck>("check_setup_ssh"),
};

// Which coding agents are looked for, and where (a blank path: the default
// program name on the search path).
export interface AgentProviderDetectionSettings {
  enabled: boolean;
  executablePath: string;
}

export interface AgentDetectionSettings {
  claude: AgentProviderDetectionSettings;
  codex: AgentProviderDetectionSettings;
}

// The compatibility report of Git, Claude Code, Codex and the GitHub CLI.
export type ToolName = "git" | "claude" | "codex" | "gh";
export type ToolStatus = "disabled" | "missing" | "detected" | "version_unavailable";
export type CapabilityStatus = "supported" | "unsupported" | "unverified" | "disabled" | "missing";

export interface CapabilityResult {
  id: string;
  label: string;
  status: CapabilityStatus;
  detail: string;
}

export interface ToolReport {
  tool: ToolName;
  label: string;
  status: ToolStatus;
  path: string | null;
  version: string | null;
  message: string;
  capabilities: CapabilityResult[];
}

// The probes answer the whole report, built after their observation was recorded.
export type ProbeName = "claude" | "codex" | "gh";
const PROBE_COMMANDS: Record<ProbeName, string> = {
  claude: "probe_claude_compatibility",
  codex: "probe_codex_compatibility",
  gh: "probe_gh_compatibility",
};

// Which reader serves read-only questions about repositories.
export interface ReadBackendStatus {
  libraryAvailable: boolean;
  forceGitCli: boolean;
  backend: "libgit2" | "cli";
  environmentOverride: boolean;
  customGitOverride: boolean;
}

export const readBackend = {
  query: () => invoke<ReadBackendStatus>("query_git_read_backend"),
  // `forceGitCli`: always read through the Git command line.
  configure: (forceGitCli: boolean) => invoke<ReadBackendStatus>("configure_git_read_backend", { forceGitCli }),
};

export const toolCompatibility = {
  // `refresh` looks the programs up again and forgets the cached Git check.
  query: (settings: AgentDetectionSettings, refresh: boolean) =>
    invoke<ToolReport[]>("query_tool_compatibility", { settings, refresh }),
  probe: (probe: ProbeName, settings: AgentDetectionSettings) =>
    invoke<ToolReport[]>(PROBE_COMMANDS[probe], { settings }),
};

// The diagnostics log.
export const diagnosticsCommands = {
  configureAppDiagnostics: (enabled: boolean) =>
    invoke<boolean>("configure_app_diagnostics", { enabled }),
  appDiagnosticsLogPath: () => invoke<string | null>("app_diagnostics_log_path"),
  openAppDiagnosticsLog: () => invoke<null>("open_app_diagnostics_log"),
};
