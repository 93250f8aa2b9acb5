/*
 * Builds a report for each of the four external tools and renders the reports as JSON. inspect()
 * locates the executables, and report() reads the version and passes each of the tool's rules to
 * evaluate(), together with an observation made with that same version if there is one. The rule
 * ids are the check ids under which observations are looked up, so an id changed here but not
 * where it is recorded would leave its row without a result. Apart from the observations, one
 * shared flag matters: GIT_STATUS_V1_FALLBACK changes the wording of a single Git row.
 */
#include "tool_compatibility/tool_report.hpp"

#include <tuple>

#include <fmt/format.h>

#include "process_environment/process_environment.hpp"
#include "support/utf8.hpp"
#include "terminal/resolve_command_path.hpp"
#include "tool_compatibility/version_gate.hpp"

namespace quorvanta::tool_compatibility {
namespace {

// Shared by all Git rules; the rules of the other tools have no minimum.
constexpr Version kGitMinimum{2, 17, 0};

// With observed true, a new enough Git is not sufficient: the row stays unverified until the
// feature has been observed. With false, the version alone decides and observations are ignored.
CapabilityRule git_rule(std::string_view id, std::string_view label, bool observed) {
  return {kGitMinimum, id, label, observed};
}

// Without a minimum version, such a rule can become supported or unsupported only through an
// observation.
CapabilityRule observed_rule(std::string_view id, std::string_view label) { return {std::nullopt, id, label, true}; }

// The order here is the order of the rows in the report. The rules built with false at the end are
// settled by the version check alone.
const std::vector<CapabilityRule> kGitRules = {
    git_rule("git_move_worktree_changes", "Move uncommitted changes between worktrees", true),
    git_rule("git_branch_worktree_delete", "Delete branches with their linked worktrees", true),
    git_rule("git_squash_autostash", "Preserve local changes while squashing", true),
    git_rule("git_rebase_autostash", "Preserve local changes while rebasing", true),
    git_rule("git_squash_below_head", "Squash commits below HEAD", true),
    git_rule("git_github_ssh", "GitHub SSH access", true),
    git_rule("git_github_ssh_system_identity", "Identify the system SSH public key", true),
    git_rule("git_repository_inspection", "Basic repository access", true),
    git_rule("git_push_tags_on_commit", "Push all tags on a commit", true),
    git_rule("git_untrack_paths", "Untrack files while keeping local copies", true),
    git_rule("git_index_snapshot_batch", "Batched index snapshots for undo", true),
    git_rule("git_recovery_skip_hooks", "Continue an operation without Git hooks", true),
    git_rule("git_stacked_force_push", "Atomic force push with rebased ancestors", true),
    git_rule("git_history_author_identity", "Current Git author history filter", true),
    git_rule("git_pr_worktree", "Pull request fetch and worktree creation", false),
    git_rule("git_workflow_branch_preflight", "Workflow branch push check", false),
    git_rule("git_selected_history_actions", "Selected commit cherry-pick and rebase", false),
    git_rule("git_status_porcelain_v2", "Workspace status", false),
    git_rule("git_tag_reconciliation", "Reconcile changed upstream tags", true),
    git_rule("git_branch_upstream", "Configure existing or unpublished upstream branches", true),
    git_rule("git_branch_upstream_reset", "Reset local branches to a selected upstream", true),
    git_rule("git_worktree_list", "Worktree listing", false),
    git_rule("git_worktree_branch_pull", "Pull branches in their checked-out worktrees", true),
    git_rule("git_worktree_manage", "Worktree creation and removal", false),
    git_rule("git_tracking_reflogs", "Automatic branch updates", false),
};

// "claude_session" is the id that record_agent_protocol writes and require_agent_protocol_if_known
// tests, so the row shows the same observation that can block a session.
const std::vector<CapabilityRule> kClaudeRules = {
    observed_rule("claude_mcp_status", "Claude MCP server status"),
    observed_rule("claude_mcp_reconnect", "Claude MCP server reconnection"),
    observed_rule("claude_mcp_toggle", "Claude MCP server enable/disable"),
    observed_rule("claude_scheduled_wakeup", "Claude scheduled wakeup status"),
    observed_rule("claude_task_notifications", "Claude task completion notifications"),
    observed_rule("claude_handshake", "Temporary session check"),
    observed_rule("claude_session", "Claude Code session protocol"),
};

// "codex_session" is also written by record_codex_protocol_error, so a failed protocol request
// shows up in that row.
const std::vector<CapabilityRule> kCodexRules = {
    observed_rule("codex_handshake", "App-server handshake"),
    observed_rule("codex_session", "Codex session protocol"),
    observed_rule("codex_models", "Model listing"),
    observed_rule("codex_rate_limits", "Rate limits"),
    observed_rule("codex_skills", "Skills listing"),
};

// capability_rules also returns this table for a tool name it does not know.
const std::vector<CapabilityRule> kGhRules = {
    observed_rule("gh_pr_creation_options", "GitHub pull request creation options"),
    observed_rule("gh_pr_create", "GitHub pull request creation"),
    observed_rule("gh_auth_status", "github.com authentication status"),
    observed_rule("gh_api_json", "GitHub REST API JSON"),
    observed_rule("gh_workflow_tags", "GitHub workflow tag choices"),
    observed_rule("gh_workflow_environments", "GitHub repository workflow environments"),
    observed_rule("gh_workflow_definition", "GitHub workflow definition"),
    observed_rule("gh_workflow_dispatch", "GitHub workflow dispatch"),
    observed_rule("gh_workflow_cancel", "GitHub workflow cancellation"),
    observed_rule("gh_workflow_rerun", "GitHub workflow rerun"),
    observed_rule("gh_workflow_run_details", "GitHub workflow run details"),
    observed_rule("gh_workflow_rerun_failed", "GitHub failed workflow jobs rerun"),
    observed_rule("gh_workflow_job_log", "GitHub workflow job logs"),
    observed_rule("gh_global_pr_search_graphql", "GitHub global pull request search"),
    observed_rule("gh_merged_pr_updates_graphql", "GitHub incremental merged pull request updates"),
    observed_rule("gh_merged_pr_markers_graphql", "GitHub merged pull request markers"),
    observed_rule("gh_repository_pr_search_graphql", "GitHub repository pull request search"),
    observed_rule("gh_pr_files", "GitHub pull request files and diffs"),
    observed_rule("gh_pr_details", "GitHub pull request details and unresolved threads"),
    observed_rule("gh_pr_linked_issues", "GitHub pull request linked issues"),
    observed_rule("gh_pr_comparison_graphql", "GitHub pull request branch comparison"),
};

// Hints for rules that have not been observed yet, telling the user which action would verify
// them. An id without an entry gets one of the general texts in pending_detail.
constexpr std::pair<std::string_view, std::string_view> kPendingDetails[] = {
    {"git_repository_inspection", "Open a repository to verify basic Git access."},
    {"claude_handshake", "Temporary session not yet checked. Use Check Claude handshake to verify it."},
    {"codex_handshake", "Handshake not yet checked. Use Check Codex handshake to verify initialization."},
    {"gh_auth_status", "Authentication status not yet checked. Use Check GitHub CLI authentication to verify it."},
    {"gh_api_json", "GitHub API response compatibility not yet checked. Load Actions or pull requests to verify it."},
    {"gh_pr_creation_options", "Pull request options not yet checked. Open the creation form to verify them."},
    {"gh_pr_create",
     "Pull request creation not yet checked. It is verified when GitHub accepts a creation request and its "
     "identity is validated."},
    {"gh_pr_details", "Pull request details not yet checked. Open a pull request detail panel to verify them."},
    {"gh_pr_files", "Pull request files not yet checked. Expand Changed files in a pull request's details to verify them."},
    {"gh_pr_linked_issues", "Linked issues not yet checked. Expand a pull request's linked issues to verify them."},
    {"gh_pr_comparison_graphql",
     "GitHub pull request comparison compatibility not yet checked. View a page of pull requests to verify it."},
    {"gh_global_pr_search_graphql",
     "GitHub global pull request response compatibility not yet checked. Open the pull request inbox to verify it."},
    {"gh_repository_pr_search_graphql",
     "GitHub repository pull request response compatibility not yet checked. Open a repository's pull request view "
     "to verify it."},
    {"gh_workflow_definition", "Workflow definition compatibility not yet checked. Open a workflow's Run dialog to verify it."},
    {"gh_workflow_environments",
     "Environment names not yet checked. Open a workflow with an environment input to verify them."},
    {"gh_workflow_dispatch", "Workflow dispatch not yet checked. It is verified when GitHub accepts a run."},
    {"gh_workflow_run_details", "Workflow run details not yet checked. Open an Actions run to verify it."},
    {"gh_workflow_job_log", "Workflow job logs not yet checked. Load a job log to verify it."},
    {"gh_workflow_rerun", "Workflow rerun not yet checked. It is verified when GitHub accepts a rerun."},
    {"gh_workflow_rerun_failed", "Workflow rerun not yet checked. It is verified when GitHub accepts a rerun."},
    {"gh_workflow_cancel", "Workflow cancellation not yet checked. It is verified when GitHub accepts a cancellation."},
};

// The table is searched before the prefix is tested, because "git_repository_inspection" also
// starts with "git_" and would otherwise lose its own hint. "git_untrack_paths" has no entry and
// gets the general Git text; "codex_models" gets the session text.
std::string pending_detail(std::string_view id) {
  for (const auto& [rule, detail] : kPendingDetails) {
    if (rule == id) return std::string(detail);
  }
  if (id.starts_with("git_")) return "Not checked yet. Using this feature verifies its compatibility.";
  return "Session compatibility not yet checked. Start a session to verify it.";
}

// Carries over the three results an observation can have. The other two reported states, Disabled
// and Missing, are set by evaluate() without an observation.
ReportedStatus reported(CapabilityStatus status) {
  switch (status) {
    case CapabilityStatus::Supported:
      return ReportedStatus::Supported;
    case CapabilityStatus::Unsupported:
      return ReportedStatus::Unsupported;
    case CapabilityStatus::Unverified:
      // With no default label, a compiler can warn when a new enumerator is left out. The return
      // after the switch serves this case and values outside the enum.
      break;
  }
  return ReportedStatus::Unverified;
}

// These words become the "status" of a tool in the JSON, so changing one changes what readers of
// the report receive.
std::string_view status_text(ToolStatus status) {
  switch (status) {
    case ToolStatus::Disabled:
      return "disabled";
    case ToolStatus::Missing:
      return "missing";
    case ToolStatus::Detected:
      return "detected";
    case ToolStatus::VersionUnavailable:
      break;
  }
  return "version_unavailable";
}

// The overload for a single capability row. It shares "disabled" and "missing" with the tool's own
// status but has its own words for the rest.
std::string_view status_text(ReportedStatus status) {
  switch (status) {
    case ReportedStatus::Supported:
      return "supported";
    case ReportedStatus::Unsupported:
      return "unsupported";
    case ReportedStatus::Unverified:
      return "unverified";
    case ReportedStatus::Disabled:
      return "disabled";
    case ReportedStatus::Missing:
      break;
  }
  return "missing";
}

// Compares major, then minor, then patch as numbers: 2.9.5 is lower than 2.17.0 because 9 is less
// than 17, though as text it would sort after it. Equal versions are not lower, so the minimum
// itself is accepted.
bool lower(const Version& left, const Version& right) {
  return std::tie(left.major, left.minor, left.patch) < std::tie(right.major, right.minor, right.patch);
}

// Settles the tool's own status first, then fills in its rows. The rows are added even for a
// disabled or missing tool, so the list of capabilities stays the same and only their states
// change.
ToolReport report(std::string_view tool, std::string_view label, bool enabled,
                  const std::optional<std::filesystem::path>& executable) {
  // Starts out as a disabled tool with no path and no version; the branches below replace this
  // when the tool is enabled.
  ToolReport result{std::string(tool), std::string(label), ToolStatus::Disabled, {}, {}, "Disabled in Settings.", {}};
  // agent_executable also returns nothing for a disabled agent, so the enabled flag is needed to
  // tell "disabled" from "missing".
  if (enabled && !executable) {
    result.status = ToolStatus::Missing;
    result.message = "Executable was not found.";
  } else if (enabled) {
    result.path = support::utf8::path_text(*executable);
    // Git gets up to 10 seconds to answer and the other tools 2.
    auto version = read_version_with_timeout(*executable, tool == "git" ? 10 : 2);
    if (version) {
      result.status = ToolStatus::Detected;
      result.message = "Executable detected.";
      result.version = *version;
    } else {
      // The path stays set, so the report still shows which executable failed to give its version,
      // with the error as the message.
      result.status = ToolStatus::VersionUnavailable;
      result.message = version.error();
    }
  }
  // result.version is filled only when the status is Detected, so it may be dereferenced only
  // then. A version text that cannot be parsed leaves the tool detected, but rules that depend on
  // the version become unverified.
  const std::optional<Version> parsed =
      result.status == ToolStatus::Detected ? parse_version(*result.version) : std::nullopt;
  for (const auto& rule : capability_rules(tool)) {
    std::optional<ProtocolObservation> usable;
    // Observations are stored by path, so without one there is nothing to look up.
    if (result.path) {
      auto found = observation(tool, *result.path, rule.id);
      // observation() returns an entry whatever its version, so the comparison is made here: one
      // recorded with "git version 2.40.1" is ignored once the executable reports "git version
      // 2.43.0". Two absent versions are equal, so an entry recorded without a version is used
      // while the version is still unavailable.
      if (found && found->version == result.version) usable = std::move(found);
    }
    result.capabilities.push_back(evaluate(rule, enabled, executable.has_value(), parsed, usable));
  }
  return result;
}

// Returns nothing both for a disabled agent and for a command that was not found; report() tells
// them apart by the enabled flag it is given.
std::optional<std::filesystem::path> agent_executable(const terminal::AgentProviderDetectionSettings& settings,
                                                      std::string_view name) {
  if (!settings.enabled) return std::nullopt;
  return terminal::resolve_command_path(settings.executable_path, name);
}

}  // namespace

Json ToolReport::to_json() const {
  Json json = Json::object();
  json["tool"] = tool;
  json["label"] = label;
  json["status"] = status_text(status);
  // An absent path or version is written as null instead of being left out, so both keys are
  // present in each report.
  json["path"] = path ? Json(*path) : Json(nullptr);
  json["version"] = version ? Json(*version) : Json(nullptr);
  json["message"] = message;
  Json rows = Json::array();
  for (const auto& capability : capabilities) {
    Json row = Json::object();
    row["id"] = capability.id;
    row["label"] = capability.label;
    row["status"] = status_text(capability.status);
    row["detail"] = capability.detail;
    rows.push_back(std::move(row));
  }
  json["capabilities"] = std::move(rows);
  return json;
}

// An unknown name falls through to the gh rules instead of failing. The result refers to a table
// that lives as long as the program, so callers need not copy it.
const std::vector<CapabilityRule>& capability_rules(std::string_view tool) {
  if (tool == "git") return kGitRules;
  if (tool == "claude") return kClaudeRules;
  if (tool == "codex") return kCodexRules;
  return kGhRules;
}

CapabilityResult evaluate(const CapabilityRule& rule, bool enabled, bool found, const std::optional<Version>& version,
                          const std::optional<ProtocolObservation>& observation) {
  // Supported is the starting value; a branch that does not set the status keeps it.
  CapabilityResult result{std::string(rule.id), std::string(rule.label), ReportedStatus::Supported,
                          "Available in this tool version."};
  if (!enabled) {
    result.status = ReportedStatus::Disabled;
    result.detail = "Tool detection is disabled.";
  } else if (!found) {
    result.status = ReportedStatus::Missing;
    result.detail = "Executable was not found.";
  } else if (rule.observed && observation) {
    // An observation outranks the version checks below: what happened in practice decides even
    // when the version could not be parsed or is under the minimum.
    result.status = reported(observation->status);
    result.detail = observation->detail;
  } else if (!version) {
    // Reached without a usable observation. Rules that have no minimum also stop here, so their
    // specific hint appears only once the version is known.
    result.status = ReportedStatus::Unverified;
    result.detail = "The executable version could not be verified.";
  } else if (rule.minimum && lower(*version, *rule.minimum)) {
    result.status = ReportedStatus::Unsupported;
    result.detail = fmt::format("Requires version {}.{}.{} or newer.", rule.minimum->major, rule.minimum->minor,
                                rule.minimum->patch);
  } else if (rule.observed) {
    // The version is new enough or no minimum applies, but this kind of rule still needs an
    // observation before it counts as supported.
    result.status = ReportedStatus::Unverified;
    result.detail = pending_detail(rule.id);
  } else if (rule.id == "git_status_porcelain_v2" && GIT_STATUS_V1_FALLBACK.load()) {
    // The status stays Supported, since workspace status still works through the fallback; only
    // the explanation changes.
    result.detail = "Using the porcelain v1 fallback for workspace status.";
  }
  return result;
}

// Runs the checks one after another on the calling thread. The version limits add up to 16 seconds
// at worst, 10 for Git and 2 for each of the other three, so a caller should expect to wait. Git
// and gh are passed as enabled because only the two agents have a switch in these settings.
std::vector<ToolReport> inspect(const terminal::AgentDetectionSettings& settings) {
  std::vector<ToolReport> reports;
  // Uses the program of the prepared Git command, so the report describes the executable that this
  // command would run.
  auto git = process_environment::git_command();
  reports.push_back(report("git", "Git", true, git ? std::optional(git->program) : std::nullopt));
  reports.push_back(report("claude", "Claude Code", settings.claude.enabled, agent_executable(settings.claude, "claude")));
  reports.push_back(report("codex", "Codex", settings.codex.enabled, agent_executable(settings.codex, "codex")));
  reports.push_back(report("gh", "GitHub CLI (`gh`)", true, process_environment::gh_executable()));
  return reports;
}

// Keeps the order of the reports; an empty list gives an empty array, not null.
Json reports_json(const std::vector<ToolReport>& reports) {
  Json json = Json::array();
  for (const auto& report : reports) json.push_back(report.to_json());
  return json;
}

}  // namespace quorvanta::tool_compatibility
