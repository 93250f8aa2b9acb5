// Commands of the first-run set-up and the Tools and SSH settings.

#include "commands/areas.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"
#include "onboarding/app_key.hpp"
#include "onboarding/setup_snapshot.hpp"
#include "onboarding/ssh_check.hpp"
#include "process_environment/discovery_cache.hpp"
#include "process_environment/process_environment.hpp"
#include "support/utf8.hpp"
#include "terminal/agent_kind.hpp"
#include "terminal/resolve_command_path.hpp"
#include "tool_compatibility/claude_probe.hpp"
#include "tool_compatibility/codex_probe.hpp"
#include "tool_compatibility/gh_probe.hpp"
#include "tool_compatibility/observations.hpp"
#include "tool_compatibility/tool_report.hpp"
#include "tool_compatibility/version_gate.hpp"

namespace quorvanta::commands {
namespace {

// Runs the set-up work on this pool thread and answers its record.
template <typename Work>
Answer setup_answer(Work work) {
  // The work returns an expected: its own error is passed on unchanged, while an exception is
  // answered with its description. Turning the snapshot into JSON happens inside the try block
  // too, so a failure there is also answered as an error.
  try {
    auto snapshot = work();
    if (!snapshot) return std::unexpected(snapshot.error());
    return snapshot->to_json();
  } catch (...) {
    return std::unexpected(detail::abnormal_end_text(std::current_exception()));
  }
}

// Runs a probe command's work; an abnormal end answers `failed` and its description.
template <typename Work>
Answer probe_answer(std::string_view failed, Work work) {
  // Errors that the work returns keep their own wording; the `failed` text goes only before an
  // exception's description. The two are joined without a separator, so `failed` must end with a
  // colon and a space, as in "Could not check Claude Code: ".
  try {
    return work();
  } catch (...) {
    return std::unexpected(std::string(failed) + detail::abnormal_end_text(std::current_exception()));
  }
}

// Probes an agent program, records the verdict and answers the fresh reports.
template <typename Probe, typename Verdict>
Answer probe_agent(const terminal::AgentDetectionSettings& settings,
                   const terminal::AgentProviderDetectionSettings& agent, std::string_view tool,
                   std::string_view capability, std::string_view disabled, std::string_view not_found, Probe probe,
                   Verdict verdict) {
  // The switch is read before the program is looked up, so a disabled agent is not started by a
  // probe.
  if (!agent.enabled) return std::unexpected(std::string(disabled));
  const auto program = terminal::resolve_command_path(agent.executable_path, tool);
  if (!program) return std::unexpected(std::string(not_found));
  // Whatever the probe returns goes to `verdict`, so an unsuccessful probe can still be recorded
  // and reported. An exception skips the recording and is answered by probe_answer.
  const auto outcome = verdict(probe(support::utf8::path_text(*program)));
  // Recording must come before inspect: the other way round, the command would answer reports made
  // without the verdict it has just reached.
  tool_compatibility::record_agent_capability(tool, *program, capability, outcome.status, outcome.detail);
  return tool_compatibility::reports_json(tool_compatibility::inspect(settings));
}

}  // namespace

// The handlers capture nothing and get what they need from their arguments. Set-up commands go
// through setup_answer and the three probes through probe_answer; the compatibility query and the
// GitHub CLI check catch exceptions themselves to use their own sentences.
void register_onboarding_commands(CommandRegistry& registry) {
  registry.add("query_setup", []() -> Answer { return setup_answer(onboarding::query_setup); });
  registry.add(
      "set_setup_tool_path",
      [](std::string tool, std::string path) -> Answer {
        // Capturing the arguments by reference is fine because setup_answer runs the work before
        // this handler returns.
        return setup_answer([&] { return onboarding::set_setup_tool_path(tool, path); });
      },
      "tool", "path");
  registry.add("generate_setup_ssh_key",
               []() -> Answer { return setup_answer(onboarding::generate_setup_ssh_key); });
  registry.add(
      "select_setup_ssh_key",
      [](std::string path) -> Answer {
        return setup_answer([&] { return onboarding::select_setup_ssh_key(path); });
      },
      "path");
  registry.add("remove_setup_ssh_key", []() -> Answer { return setup_answer(onboarding::remove_setup_ssh_key); });
  registry.add(
      "query_tool_compatibility",
      [](terminal::AgentDetectionSettings settings, std::optional<bool> refresh) -> Answer {
        try {
          // A missing `refresh` counts as false. When it is true, both calls must precede inspect,
          // or the reports could still rest on what was found earlier.
          if (refresh.value_or(false)) {
            discovery_cache::advance();
            tool_compatibility::invalidate_git_check();
          }
          return tool_compatibility::reports_json(tool_compatibility::inspect(settings));
        } catch (...) {
          return std::unexpected("Could not inspect installed tools: " +
                                 detail::abnormal_end_text(std::current_exception()));
        }
      },
      "settings", "refresh");
  registry.add(
      "probe_claude_compatibility",
      [](terminal::AgentDetectionSettings settings) -> Answer {
        return probe_answer("Could not check Claude Code: ", [&] {
          // The settings go in twice: `settings.claude` gives the switch and path for this probe,
          // and the whole record is needed for the final reports. "claude" is both the command to
          // look up and the key under which the verdict is recorded.
          return probe_agent(settings, settings.claude, "claude", "claude_handshake",
                             "Claude Code detection is disabled in Settings.", "Claude Code executable was not found.",
                             tool_compatibility::probe_claude_session, tool_compatibility::claude_probe_verdict);
        });
      },
      "settings");
  registry.add(
      "probe_codex_compatibility",
      [](terminal::AgentDetectionSettings settings) -> Answer {
        return probe_answer("Could not check Codex app-server: ", [&] {
          // Same path as the Claude probe, with Codex's settings, texts and functions. The probe
          // and its verdict function must stay a pair, since one takes the other's result.
          return probe_agent(settings, settings.codex, "codex", "codex_handshake",
                             "Codex detection is disabled in Settings.", "Codex executable was not found.",
                             tool_compatibility::probe_codex_handshake, tool_compatibility::codex_probe_verdict);
        });
      },
      "settings");
  registry.add(
      "probe_gh_compatibility",
      [](terminal::AgentDetectionSettings settings) -> Answer {
        // The return type is written out because the lambda returns both an unexpected and the
        // reports, which have no type in common to deduce.
        return probe_answer("Could not check GitHub CLI: ", [&]() -> Answer {
          // The program comes from the process environment, not from the settings, and there is no
          // switch to disable it, so probe_agent does not fit. The settings serve only for the
          // reports at the end.
          const auto program = process_environment::gh_executable();
          if (!program) return std::unexpected(std::string("GitHub CLI was not found."));
          auto probed = tool_compatibility::probe_gh_auth_status(support::utf8::path_text(*program));
          // A probe that returns an error does not fail the command: it becomes an "unverified"
          // verdict with the error as its detail, and is recorded and reported like any other.
          const auto verdict = probed ? *probed : tool_compatibility::ProbeVerdict{"unverified", probed.error()};
          tool_compatibility::record_agent_capability("gh", *program, "gh_auth_status", verdict.status, verdict.detail);
          return tool_compatibility::reports_json(tool_compatibility::inspect(settings));
        });
      },
      "settings");
  registry.add("github_cli_available", []() -> Answer {
    try {
      // A missing program is a normal answer here, `false`, whereas the probe above treats it as
      // an error. The error sentence is left for a lookup that throws.
      return Json(process_environment::gh_executable().has_value());
    } catch (...) {
      return std::unexpected(std::string("Could not check for GitHub CLI."));
    }
  });
  registry.add("check_setup_ssh", []() -> Answer { return setup_answer(onboarding::check_setup_ssh); });
}

}  // namespace quorvanta::commands
