// The read backend: whether reads go through libgit2 or the Git command line.

#include "commands/areas.hpp"
#include "commands/registry.hpp"
#include "git_read_backend/git_read_backend.hpp"

namespace quorvanta::commands {

void register_read_backend_commands(CommandRegistry& registry) {
  registry.add(
      "configure_git_read_backend",
      [](bool force_git_cli) -> Answer {
        auto status = git_read_backend::configure_git_read_backend(force_git_cli);
        if (!status) return std::unexpected(status.error());
        return status->to_json();
      },
      "forceGitCli");

  registry.add("query_git_read_backend",
               []() -> Answer { return git_read_backend::status().to_json(); });
}

}  // namespace quorvanta::commands
