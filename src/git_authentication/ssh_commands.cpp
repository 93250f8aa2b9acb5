// Finding the SSH destination and program, and SSH with the selected key.

#include <algorithm>
#include <array>

#include "git_authentication/detail/ssh_variant.hpp"
#include "git_authentication/git_authentication.hpp"
#include "process_environment/process_environment.hpp"
#include "support/ascii.hpp"
#include "support/search_path.hpp"
#include "support/utf8.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::git_authentication {
namespace {

// OpenSSH options whose value is the next argument, among those Git may pass.
constexpr std::array<std::string_view, 7> kOptionsWithValue = {"-o", "-p", "-l", "-i",
                                                               "-F", "-J", "-S"};

// The error_code overload keeps a failed lookup from throwing, so a path that is missing or can't
// be examined simply counts as no regular file.
bool names_regular_file(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

}  // namespace

std::optional<std::string> ssh_host(std::span<const std::string> arguments) {
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    if (!support::utf8::is_valid(argument)) return std::nullopt;
    if (std::find(kOptionsWithValue.begin(), kOptionsWithValue.end(), argument) !=
        kOptionsWithValue.end()) {
      // Steps over the option's value, which would otherwise be taken for the destination.
      ++index;
      continue;
    }
    if (argument.starts_with('-')) continue;
    // The last '@' ends the user name, so a user name that itself holds an '@' does not leak into
    // the host.
    const auto at = argument.rfind('@');
    return support::ascii::to_lower(at == std::string::npos ? argument : argument.substr(at + 1));
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> ssh_program(std::string_view name) {
  for (const auto& directory : support::split_search_path(process_environment::augmented_path())) {
    auto candidate = std::filesystem::path(directory) / name;
    if (names_regular_file(candidate)) return candidate;
  }
  return std::nullopt;
}

// OpenSSH keeps the first value it gets for an option, so these settings stand before Git's
// arguments and a later -o can't undo them.
support::ProcessSpec selected_ssh_command(const std::filesystem::path& ssh_executable,
                                          const std::filesystem::path& key,
                                          std::span<const std::string> arguments) {
  auto command = process_environment::background_command(ssh_executable);
  command.arg("-F").arg("none");
  // Without this, ssh could also offer keys held by an agent, and the server might accept one of
  // those instead.
  command.arg("-o").arg("IdentitiesOnly=yes");
  command.arg("-o").arg("StrictHostKeyChecking=yes");
  command.arg("-o").arg("BatchMode=yes");
  command.arg("-i").arg(key.native());
  for (const auto& argument : arguments) command.arg(argument);
  return command;
}

bool selected_key_available() {
  const auto key = tool_configuration::github_ssh_key();
  // Three cases end here: the setting could not be read, no key is selected, or the selected path
  // is not a regular file.
  if (!key || !*key || !names_regular_file(**key)) return false;
  return ssh_program("ssh").has_value();
}

}  // namespace quorvanta::git_authentication
