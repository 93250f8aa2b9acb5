// Pointing Git's SSH program at this executable for the runs that need it.

#include <cstdlib>

#include "git_authentication/detail/ssh_variant.hpp"
#include "git_authentication/git_authentication.hpp"
#include "support/process.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::git_authentication {
namespace {

// The link in /proc/self/exe names the running program itself, however it was started, so Git
// comes back to this same executable.
std::expected<std::filesystem::path, std::string> running_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(support::system_error_text(error.value()));
  return path;
}

}  // namespace

std::expected<void, std::string> configure_git_ssh_policy(support::ProcessSpec& command,
                                                          bool automatic) {
  const auto key = tool_configuration::github_ssh_key();
  if (!key) return std::unexpected(key.error());
  // Leaves before the executable is looked up, so a failure there can't stop a run that needs no
  // policy.
  if (!*key && !automatic) return {};
  const auto executable = running_executable();
  if (!executable) return std::unexpected(executable.error());

  // Set only when a key is selected: the role takes the mere presence of this variable as the
  // choice of a key.
  if (*key) command.set_env("QUORVANTA_SSH_KEY", (*key)->native());
  command.set_env("QUORVANTA_SSH_AUTOMATIC", automatic ? "1" : "0");
  // The role asks this same Git for core.sshCommand and ssh.variant, and refuses to connect when
  // the variable is missing.
  command.set_env("QUORVANTA_SSH_GIT", command.program.native());
  if (const auto ssh = ssh_program("ssh"))
    command.set_env("QUORVANTA_SSH_EXECUTABLE", ssh->native());

  // The user's own SSH settings from our environment, for the role to
  // rebuild what Git would have run without us.
  static constexpr std::pair<const char*, const char*> kOriginals[] = {
      {"GIT_SSH_COMMAND", "QUORVANTA_ORIGINAL_SSH_COMMAND"},
      {"GIT_SSH", "QUORVANTA_ORIGINAL_SSH"},
      {"GIT_SSH_VARIANT", "QUORVANTA_ORIGINAL_SSH_VARIANT"},
  };
  for (const auto& [variable, original] : kOriginals) {
    // An unset variable is not passed on, so the role can tell "not set" from "set but empty" and
    // look in Git's configuration instead.
    if (const char* value = std::getenv(variable)) command.set_env(original, value);
  }

  command.set_env("GIT_SSH_COMMAND", detail::git_ssh_command_text(*executable));
  // Git then passes OpenSSH-style arguments without guessing the variant from the command's name;
  // the role translates them for the user's real program.
  command.set_env("GIT_SSH_VARIANT", "ssh");
  return {};
}

}  // namespace quorvanta::git_authentication
