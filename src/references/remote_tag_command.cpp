#include <chrono>

#include "git_command/automatic_settings.hpp"
#include "git_command/git_command.hpp"
#include "process_environment/process_environment.hpp"
#include "references/remote_tags.hpp"
#include "support/utf8.hpp"

namespace quorvanta::references {
namespace {

// From the start of `ls-remote` until its output has been received.
constexpr std::chrono::seconds kRemoteDeadline{2};

}  // namespace

std::optional<std::string> read_remote_tag_command(const std::filesystem::path& path,
                                                   std::string_view remote) {
  auto command = git_command::command();
  if (!command) return std::nullopt;
  if (!process_environment::configure_automatic_git(*command)) return std::nullopt;
  const std::vector<std::string> arguments = {"ls-remote", "--tags", "--", std::string(remote)};
  const auto settings = git_command::settings_for_origin(*command, path, "ls-remote");
  if (!settings) return std::nullopt;
  command->arg("-C").arg(path.native());
  for (const auto& argument : arguments) {
    command->arg(argument);
    // Git keeps the first upload-pack program it reads, the repository's own.
    if (&argument == &arguments.front() && *settings) {
      command->arg((*settings)->upload_pack_option(remote));
    }
  }
  // Its own process group, so that the deadline also ends whatever Git
  // started for the transport.
  command->own_process_group = true;

  const auto started = std::chrono::steady_clock::now();
  const auto output = support::run_process(*command, {.deadline = kRemoteDeadline});
  const auto elapsed = std::chrono::steady_clock::now() - started;
  if (!output) return std::nullopt;
  if (output->timed_out || !support::utf8::is_valid(output->stdout_bytes)) {
    git_command::log_duration(path, arguments, elapsed, std::nullopt);
    return std::nullopt;
  }
  git_command::log_duration(path, arguments, elapsed, output->status);
  if (!output->status.success()) return std::nullopt;
  return output->stdout_bytes;
}

}  // namespace quorvanta::references
