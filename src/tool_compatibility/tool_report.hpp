#pragma once
// The tool compatibility report: for Git, Claude Code, Codex and gh, whether
// each was found, the version it reports and, rule by rule, whether that
// version supports what this program does with it. Rules observed at run
// time take their verdict from the capability observations recorded with
// the installed version; the others are judged from the version alone.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "terminal/agent_kind.hpp"
#include "tool_compatibility/observations.hpp"
#include "tool_compatibility/version.hpp"

namespace quorvanta::tool_compatibility {

struct CapabilityRule {
  std::optional<Version> minimum;
  std::string_view id;
  std::string_view label;
  bool observed = false;
};

enum class ToolStatus { Disabled, Missing, Detected, VersionUnavailable };
enum class ReportedStatus { Supported, Unsupported, Unverified, Disabled, Missing };

struct CapabilityResult {
  std::string id;
  std::string label;
  ReportedStatus status = ReportedStatus::Unverified;
  std::string detail;
};

struct ToolReport {
  std::string tool;
  std::string label;
  ToolStatus status = ToolStatus::Missing;
  std::optional<std::string> path;
  std::optional<std::string> version;
  std::string message;
  std::vector<CapabilityResult> capabilities;
  [[nodiscard]] Json to_json() const;
};

// The rules of "git", "claude", "codex" or "gh", in report order.
const std::vector<CapabilityRule>& capability_rules(std::string_view tool);

// One rule's verdict.
CapabilityResult evaluate(const CapabilityRule& rule, bool enabled, bool found,
                          const std::optional<Version>& version,
                          const std::optional<ProtocolObservation>& observation);

// The four reports, in the order git, claude, codex, gh.
std::vector<ToolReport> inspect(const terminal::AgentDetectionSettings& settings);

// The reports as the command answers them.
Json reports_json(const std::vector<ToolReport>& reports);

}  // namespace quorvanta::tool_compatibility
