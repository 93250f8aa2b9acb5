#include "commit_details/opener/launch.hpp"

#include <string.h>

#include "desktop/detached_launch.hpp"

namespace quorvanta::commit_details::opener {

std::string exit_status_description(const support::ExitStatus& status) {
  if (status.code) return "exit status: " + std::to_string(*status.code);
  if (status.signal) {
    std::string text = "signal: " + std::to_string(*status.signal);
    if (const char* name = ::sigabbrev_np(*status.signal))
      text += std::string(" (SIG") + name + ")";
    return text;
  }
  return "unknown";
}

std::expected<void, RepositoryError> spawn_opener(const std::filesystem::path& path) {
  support::ProcessSpec spec;
  spec.program = "xdg-open";
  spec.arguments = {path.string()};
  spec.stdin_mode = support::StdinMode::Inherited;
  spec.output_mode = support::OutputMode::Inherited;
  auto child = support::ChildProcess::spawn(spec);
  if (!child)
    return std::unexpected(RepositoryError::refused("could not open file: " + child.error()));
  auto status = child->wait();
  if (!status)
    return std::unexpected(RepositoryError::refused("could not open file: " + status.error()));
  if (!status->success()) {
    return std::unexpected(RepositoryError::refused("file opener exited with status " +
                                                    exit_status_description(*status)));
  }
  return {};
}

std::expected<void, RepositoryError> start_editor(const std::filesystem::path& program,
                                                  std::vector<std::string> arguments) {
  support::ProcessSpec spec;
  spec.program = program;
  spec.arguments = std::move(arguments);
  if (auto started = desktop::launch_detached(std::move(spec)); !started) {
    return std::unexpected(RepositoryError::refused("could not open editor: " + started.error()));
  }
  return {};
}

}  // namespace quorvanta::commit_details::opener
