// Hands the decided settings to a Git child: configuration through
// GIT_CONFIG_COUNT / GIT_CONFIG_KEY_<n> / GIT_CONFIG_VALUE_<n> (a key holding
// `=` stays whole, unlike with `-c`), variables Git reads before its
// configuration, and what the SSH role runs.

#include <charconv>
#include <cstdlib>

#include "app_diagnostics/app_diagnostics.hpp"
#include "git_command/automatic_settings.hpp"
#include "git_command/bounded_read.hpp"
#include "git_command/run_origin.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/version_gate.hpp"

namespace quorvanta::git_command {
namespace {

namespace fs = std::filesystem;
using repository::RepositoryError;

constexpr std::string_view kPlainProtocols = "https:http:ssh:git:file";
constexpr std::string_view kRemoteProtocols = "https:http:ssh:git";
constexpr std::string_view kWithoutHttp = ":ssh:git:file:";

std::optional<std::string> environment(const support::ProcessSpec& command, const char* name) {
  if (auto set = command.environment_value(name)) return set;
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Git's plain transports, within any list of the user's own. A local
// transport runs the upload-pack program on this machine: where the
// repository names one that the run cannot replace with --upload-pack, the
// run goes without it (a lazy fetch from a local promisor then fails).
// Without HTTP(S) where the repository names files for HTTPS that no value of
// the user's replaces.
std::string allowed_protocols(const std::optional<std::string>& own, bool local_transport,
                              bool http) {
  const std::string_view protocols = local_transport ? kPlainProtocols : kRemoteProtocols;
  const std::string plain = ":" + std::string(protocols) + ":";
  std::string allowed;
  std::string_view rest = own ? std::string_view(*own) : protocols;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const auto name = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    const std::string delimited = ":" + std::string(name) + ":";
    if (name.empty() || plain.find(delimited) == std::string::npos) continue;
    if (!http && kWithoutHttp.find(delimited) == std::string_view::npos) continue;
    if (!allowed.empty()) allowed += ':';
    allowed += name;
  }
  return allowed;
}

bool counted_config_offered(const support::ProcessSpec& command) {
  const auto version = tool_compatibility::require_git_version(command.program);
  return version && (version->major > 2 || (version->major == 2 && version->minor >= 31));
}

RepositoryError declined(const fs::path& repository, const std::vector<const RefusedSetting*>& refused) {
  std::string keys;
  for (const auto* setting : refused) keys += " " + setting->key + "@" + setting->origin;
  app_diagnostics::log("automatic_git_declined",
                       "repo=" + support::utf8::path_text(repository) + " settings=" + keys);
  return RepositoryError::refused(refusal_notice(refused));
}

// After any entries the environment already counts.
void add_counted(support::ProcessSpec& command,
                 const std::vector<std::pair<std::string, std::string>>& config) {
  std::size_t index = 0;
  if (const auto count = environment(command, "GIT_CONFIG_COUNT")) {
    std::from_chars(count->data(), count->data() + count->size(), index);
  }
  for (const auto& [key, value] : config) {
    command.set_env("GIT_CONFIG_KEY_" + std::to_string(index), key);
    command.set_env("GIT_CONFIG_VALUE_" + std::to_string(index), value);
    ++index;
  }
  command.set_env("GIT_CONFIG_COUNT", std::to_string(index));
}

}  // namespace

bool talks_to_remote(std::string_view git_command_name) {
  return git_command_name == "fetch" || git_command_name == "ls-remote" ||
         git_command_name == "pull" || git_command_name == "remote";
}

bool takes_upload_pack(std::string_view git_command_name) {
  return git_command_name == "fetch" || git_command_name == "ls-remote" ||
         git_command_name == "pull";
}

std::expected<AutomaticSettings, RepositoryError> apply_automatic_settings(
    support::ProcessSpec& command, const fs::path& repository, std::string_view git_command_name) {
  auto settings = automatic_run_settings(repository);
  if (settings.declined) {
    app_diagnostics::log("automatic_git_declined",
                         "repo=" + support::utf8::path_text(repository) + " reason=oversized");
    return std::unexpected(RepositoryError::refused(*settings.declined));
  }
  if (const auto refused = settings.refusing(talks_to_remote(git_command_name)); !refused.empty()) {
    return std::unexpected(declined(repository, refused));
  }
  if (counted_config_offered(command)) {
    add_counted(command, settings.config);
  } else {
    // `-c key=value` is split at the first `=`: a key holding one cannot be given.
    std::vector<RefusedSetting> unsplittable;
    for (const auto& [key, value] : settings.config) {
      if (key.find('=') != std::string::npos) unsplittable.push_back({key, "this Git (before 2.31)"});
    }
    if (!unsplittable.empty()) {
      std::vector<const RefusedSetting*> refused;
      for (const auto& setting : unsplittable) refused.push_back(&setting);
      return std::unexpected(declined(repository, refused));
    }
    for (const auto& [key, value] : settings.config) command.arg("-c").arg(key + "=" + value);
  }
  for (const auto& [name, value] : settings.environment) command.set_env(name, value);
  const bool names_upload_pack_option = takes_upload_pack(git_command_name);
  command.set_env("GIT_ALLOW_PROTOCOL",
                  allowed_protocols(environment(command, "GIT_ALLOW_PROTOCOL"),
                                    names_upload_pack_option || !settings.names_upload_pack,
                                    !settings.refuses_http));
  // A read never takes the index lock to refresh it, so that it never blocks
  // a write the user starts meanwhile (diff.autoRefreshIndex is off too).
  command.set_env("GIT_OPTIONAL_LOCKS", "0");
  // The SSH role runs what the user set up, and reads no configuration itself.
  command.set_env("QUORVANTA_SSH_DECIDED", "1");
  // The system's own GIT_SSH_COMMAND / GIT_SSH_VARIANT come first, as for Git.
  if (std::getenv("GIT_SSH_COMMAND") == nullptr && settings.user_ssh_command) {
    command.set_env("QUORVANTA_ORIGINAL_SSH_COMMAND", *settings.user_ssh_command);
  }
  if (std::getenv("GIT_SSH_VARIANT") == nullptr && settings.user_ssh_variant) {
    command.set_env("QUORVANTA_ORIGINAL_SSH_VARIANT", *settings.user_ssh_variant);
  }
  return settings;
}

std::expected<std::optional<AutomaticSettings>, RepositoryError> settings_for_origin(
    support::ProcessSpec& command, const fs::path& repository, std::string_view git_command_name) {
  if (!program_started()) return std::optional<AutomaticSettings>();
  if (auto held = hold_to_no_progress_rule(command, repository, git_command_name); !held) {
    return std::unexpected(std::move(held.error()));
  }
  auto applied = apply_automatic_settings(command, repository, git_command_name);
  if (!applied) return std::unexpected(std::move(applied.error()));
  return std::optional<AutomaticSettings>(std::move(*applied));
}

}  // namespace quorvanta::git_command
