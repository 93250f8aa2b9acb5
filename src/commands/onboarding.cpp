// Commands of the first-run set-up and the Tools and SSH settings.

#include "commands/areas.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"
#include "onboarding/app_key.hpp"
#include "onboarding/setup_snapshot.hpp"
#include "onboarding/ssh_check.hpp"
#include "process_environment/discovery_cache.hpp"
#include "process_environment/process_environment.hpp"
#include "terminal/agent_kind.hpp"
#include "tool_compatibility/tool_report.hpp"
#include "tool_compatibility/version_gate.hpp"

namespace quorvanta::commands {
namespace {

// Runs the set-up work on this pool thread and answers its record.
template <typename Work>
Answer setup_answer(Work work) {
  try {
    auto snapshot = work();
    if (!snapshot) return std::unexpected(snapshot.error());
    return snapshot->to_json();
  } catch (...) {
    return std::unexpected(detail::abnormal_end_text(std::current_exception()));
  }
}

}  // namespace

void register_onboarding_commands(CommandRegistry& registry) {
  registry.add("query_setup", []() -> Answer { return setup_answer(onboarding::query_setup); });
  registry.add(
      "set_setup_tool_path",
      [](std::string tool, std::string path) -> Answer {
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
  registry.add("github_cli_available", []() -> Answer {
    try {
      return Json(process_environment::gh_executable().has_value());
    } catch (...) {
      return std::unexpected(std::string("Could not check for GitHub CLI."));
    }
  });
  registry.add("check_setup_ssh", []() -> Answer { return setup_answer(onboarding::check_setup_ssh); });
}

}  // namespace quorvanta::commands
