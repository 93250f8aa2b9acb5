/*
 * Acts as the SSH program Git starts, taking its context from the QUORVANTA_SSH_* variables that
 * configure_git_ssh_policy sets. Once the marker is seen, the connection goes one of two ways:
 * with the selected key when there is one and the destination is GitHub, else with the user's own
 * command, program and variant. Both ways end in one helper that runs the child on the inherited
 * streams and waits for it. Errors travel up as text, are printed to standard error and give exit
 * status 1.
 */
#include "git_authentication/ssh_role.hpp"

#include <cstdio>
#include <cstdlib>
#include <expected>
#include <optional>

#include "git_authentication/detail/ssh_variant.hpp"
#include "git_authentication/git_authentication.hpp"
#include "process_environment/process_environment.hpp"
#include "support/ascii.hpp"
#include "support/process.hpp"
#include "support/utf8.hpp"

namespace quorvanta::git_authentication {
namespace {

using Outcome = std::expected<support::ExitStatus, std::string>;

constexpr std::string_view kKeyUnavailable =
    "The selected Quorvanta SSH key is unavailable. Open Settings \u2192 SSH to select it again.";

// Keeps unset and empty apart: an empty variable gives an empty string, which still counts as set
// in the choices below.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool key_file_exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

// Runs the SSH program on our own standard streams, which Git is talking to.
Outcome run_attached(support::ProcessSpec command) {
  // Git speaks its protocol over these streams, so the child must read and write them directly,
  // with nothing captured or added in between.
  command.stdin_mode = support::StdinMode::Inherited;
  command.output_mode = support::OutputMode::Inherited;
  auto child = support::ChildProcess::spawn(command);
  if (!child) return std::unexpected(child.error());
  auto status = child->wait();
  if (!status) return std::unexpected(status.error());
  return *status;
}

// `git config --get <key>` in the directory Git runs us in; a failed run or
// output that is not text counts as not configured.
std::optional<std::string> git_config_value(const std::string& git, const char* key) {
  auto command = process_environment::background_command(git);
  command.arg("config").arg("--get").arg(key);
  const auto output = support::run_process(command);
  if (!output || !output->status.success() || !support::utf8::is_valid(output->stdout_bytes)) {
    return std::nullopt;
  }
  return output->stdout_bytes;
}

Outcome connect_with_selected_key(const std::filesystem::path& key,
                                  std::span<const std::string> arguments) {
  // Checked before ssh starts, so that the user reads which setting to mend instead of a general
  // authentication failure.
  if (!key_file_exists(key)) return std::unexpected(std::string(kKeyUnavailable));
  std::optional<std::filesystem::path> executable;
  if (auto named = environment("QUORVANTA_SSH_EXECUTABLE")) {
    executable = std::move(*named);
  } else {
    // Reached when the policy found no ssh while preparing the run; the search is made once more
    // here.
    executable = ssh_program("ssh");
  }
  if (!executable) return std::unexpected(std::string("OpenSSH was not found"));
  return run_attached(selected_ssh_command(*executable, key, arguments));
}

// What Git would have run with the user's own settings. On the system's own
// runs the runner already decided them (QUORVANTA_SSH_DECIDED): the
// configuration Git would read here is the repository's too.
Outcome connect_as_configured(const std::string& git, std::span<const std::string> arguments) {
  // An unset variable compares unequal to "1", so the configuration is read unless the runner said
  // otherwise.
  const bool decided = environment("QUORVANTA_SSH_DECIDED") == "1";
  std::optional<std::string> user_command = environment("QUORVANTA_ORIGINAL_SSH_COMMAND");
  // GIT_SSH_COMMAND comes before core.sshCommand, as in Git, so the configuration is asked only
  // when the variable is unset.
  if (!user_command && !decided) {
    if (auto value = git_config_value(git, "core.sshCommand")) {
      // Takes off the newline that git config prints after the value; left in, it would part the
      // command from the "$@" added below.
      user_command = std::string(support::utf8::trim_end(*value));
    }
  }
  std::optional<std::string> configured_variant = environment("QUORVANTA_ORIGINAL_SSH_VARIANT");
  if (!configured_variant && !decided) {
    if (auto value = git_config_value(git, "ssh.variant")) {
      configured_variant = std::string(support::utf8::trim(*value));
    }
  }
  const auto original_ssh = environment("QUORVANTA_ORIGINAL_SSH");
  // A command decides the variant before GIT_SSH does. Lossy decoding lets a path that is not
  // valid UTF-8 still be searched for a program name.
  const std::string detection_text = support::ascii::to_lower(
      support::utf8::decode_lossy(user_command ? *user_command : original_ssh.value_or("")));
  const std::string variant = detail::ssh_variant(configured_variant, detection_text);
  const bool automatic = environment("QUORVANTA_SSH_AUTOMATIC") == "1";

  // Translated before anything is started, so a variant that can't take these arguments ends the
  // run with an error and no connection.
  auto translated = detail::variant_arguments(variant, arguments, automatic);
  if (!translated) return std::unexpected(translated.error());

  if (user_command) {
    if (!support::utf8::is_valid(*user_command)) {
      return std::unexpected(std::string("SSH command is not valid text"));
    }
    // As Git runs a configured command: through the shell, with the
    // arguments passed as "$@" so that none of them is parsed again.
    auto command = process_environment::background_command("/bin/sh");
    // The word after the script becomes $0, so Git's arguments start at $1 and "$@" holds them
    // all. Without it, the first argument would be lost as $0. For "ssh -v" the shell runs: ssh -v
    // "$@".
    command.arg("-c").arg(*user_command + " \"$@\"").arg("quorvanta-ssh");
    for (auto& argument : *translated) command.arg(std::move(argument));
    return run_attached(std::move(command));
  }

  // GIT_SSH comes first, then the ssh the policy found, then the bare name "ssh".
  const std::filesystem::path program =
      original_ssh ? *original_ssh : environment("QUORVANTA_SSH_EXECUTABLE").value_or("ssh");
  auto command = process_environment::background_command(program);
  // The log options are OpenSSH's own, so they are added only for the default program on its way
  // to GitHub. ControlPath=none forces a new connection, as a shared one would not authenticate
  // again and the log would show no identity. They go before the destination, since words after it
  // belong to the remote command.
  if (!original_ssh && variant == "ssh" && ssh_host(*translated) == kHostingSshHost) {
    if (auto log = environment("QUORVANTA_SETUP_SSH_IDENTITY_LOG")) {
      command.arg("-v").arg("-o").arg("ControlPath=none").arg("-E").arg(std::move(*log));
    }
  }
  for (auto& argument : *translated) command.arg(std::move(argument));
  return run_attached(std::move(command));
}

Outcome connect(std::span<const std::string> arguments) {
  const auto git = environment("QUORVANTA_SSH_GIT");
  if (!git) return std::unexpected(std::string("Missing Git SSH context"));
  if (const auto key = environment("QUORVANTA_SSH_KEY")) {
    // A selected key applies to GitHub alone; other destinations, or none found, go on to the
    // user's own set-up.
    if (ssh_host(arguments) == kHostingSshHost) return connect_with_selected_key(*key, arguments);
  }
  return connect_as_configured(*git, arguments);
}

}  // namespace

bool run_git_ssh(std::span<const std::string> arguments) {
  // The first element is the program's own name, so the marker is looked for in the second. False
  // lets the caller carry on as an ordinary start.
  if (arguments.size() < 2 || arguments[1] != kGitSshMarker) return false;
  int exit_code = 1;
  {
    // std::exit does not destroy local objects, so the inner block makes sure the outcome is gone
    // before the process ends.
    const auto outcome = connect(arguments.subspan(2));
    if (!outcome) {
      std::fputs((outcome.error() + "\n").c_str(), stderr);
    } else {
      exit_code = outcome->code.value_or(1);  // ended by a signal: 1
    }
  }
  std::fflush(nullptr);
  std::exit(exit_code);
}

}  // namespace quorvanta::git_authentication
