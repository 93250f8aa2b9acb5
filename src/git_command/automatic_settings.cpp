#include "git_command/automatic_settings.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "git_command/automatic_settings_tables.hpp"
#include "git_command/config_key.hpp"
#include "git_command/remote_addresses.hpp"

namespace quorvanta::git_command {
namespace {

namespace fs = std::filesystem;
namespace tables = settings_tables;

// Keys whose treatment depends on more than the tables.
constexpr std::string_view kHooksPath = "core.hookspath";
constexpr std::string_view kWorktree = "core.worktree";
constexpr std::string_view kSshCommand = "core.sshcommand";
constexpr std::string_view kGitProxy = "core.gitproxy";

bool is_credential_helper(const KeyParts& parts) {
  return parts.section == "credential" && parts.variable == "helper";
}

bool is_http_proxy(const KeyParts& parts) {
  return parts.section == "http" && parts.variable == "proxy";
}

bool is_remote_key(const KeyParts& parts, std::string_view variable) {
  return parts.section == "remote" && !parts.subsection.empty() && parts.variable == variable;
}

// Sections read only when Git talks to a remote.
bool network_section(std::string_view section) {
  static constexpr std::string_view kNetwork[] = {
      "http", "remote", "remotes", "url", "protocol", "fetch", "transfer",
      "credential", "ssh", "uploadpack", "bundle", "promisor"};
  return std::ranges::find(kNetwork, section) != std::end(kNetwork);
}

const tables::Neutralised* neutral_entry(const KeyParts& parts) {
  for (const auto& entry : tables::neutralised()) {
    if (matches(entry.pattern, parts)) return &entry;
  }
  return nullptr;
}

bool honoured_by_table(const KeyParts& parts) {
  if (!tables::git_reads_section(parts.section)) return true;  // starts nothing by itself
  return std::ranges::any_of(tables::honoured(),
                             [&parts](std::string_view pattern) { return matches(pattern, parts); });
}

class UserValues {
 public:
  UserValues(const std::vector<ConfigEntry>& entries, const fs::path& repository) {
    for (const auto& entry : entries) {
      if (!named_by_repository(entry, repository)) user_.push_back(&entry);
    }
  }
  [[nodiscard]] std::optional<std::string> last(std::string_view key) const {
    const auto wanted = split_key(key);
    for (auto it = user_.rbegin(); it != user_.rend(); ++it) {
      const auto parts = split_key((*it)->key);
      if (parts.section == wanted.section && parts.subsection == wanted.subsection &&
          parts.variable == wanted.variable) {
        return (*it)->value;
      }
    }
    return std::nullopt;
  }
  [[nodiscard]] std::vector<const ConfigEntry*> credential_helpers() const {
    std::vector<const ConfigEntry*> helpers;
    for (const auto* entry : user_) {
      if (is_credential_helper(split_key(entry->key))) helpers.push_back(entry);
    }
    return helpers;
  }

 private:
  std::vector<const ConfigEntry*> user_;
};

// core.worktree names where the working tree is, relative to the directory
// of the file that sets it; only the repository's own working tree is taken.
bool worktree_is_the_repository(const ConfigEntry& entry, const fs::path& repository) {
  constexpr std::string_view kFile = "file:";
  if (!entry.origin.starts_with(kFile)) return false;
  const fs::path directory = (repository / entry.origin.substr(kFile.size())).parent_path();
  std::error_code ignored;
  return fs::weakly_canonical(directory / entry.value, ignored) ==
         fs::weakly_canonical(repository, ignored);
}

void decide_remotes(const std::vector<ConfigEntry>& entries, AutomaticSettings& settings) {
  InsteadOfRules rules;
  for (const auto& entry : entries) {
    const auto parts = split_key(entry.key);
    if (parts.section == "url" && parts.variable == "insteadof" && !parts.subsection.empty()) {
      rules.emplace_back(parts.subsection, entry.value);
    }
  }
  auto leave_out = [&settings](const std::string& name, std::string reason) {
    if (!settings.leaves_out(name)) settings.left_out_remotes.push_back({name, std::move(reason)});
  };
  for (const auto& entry : entries) {
    const auto parts = split_key(entry.key);
    if (parts.section != "remote" || parts.subsection.empty()) continue;
    const auto& name = parts.subsection;
    if (name.starts_with('-')) {
      leave_out(name, "its name begins with a dash");
    } else if (parts.variable == "vcs") {
      leave_out(name, fmt::format("remote.{}.vcs names a remote helper", name));
    } else if (parts.variable == "url" || parts.variable == "pushurl") {
      const auto address = rewritten_address(entry.value, rules);
      if (!uses_plain_transport(address)) {
        leave_out(name, fmt::format("remote.{}.{} leads to {}, which is not an https, http, "
                                    "ssh, git, file or local address",
                                    name, parts.variable, address));
      }
    }
  }
}

}  // namespace

Treatment treatment_of(std::string_view key) {
  const auto parts = split_key(key);
  const std::string plain = parts.section + "." + parts.variable;
  if (plain == kHooksPath || plain == kSshCommand || plain == kGitProxy ||
      is_credential_helper(parts) || is_remote_key(parts, "vcs") || neutral_entry(parts)) {
    return Treatment::Neutralised;
  }
  if (plain == kWorktree || is_http_proxy(parts)) return Treatment::Refused;
  return honoured_by_table(parts) ? Treatment::Honoured : Treatment::Refused;
}

AutomaticSettings decide_automatic_settings(const std::vector<ConfigEntry>& entries,
                                            const fs::path& repository) {
  const UserValues user(entries, repository);
  AutomaticSettings settings;
  // Hooks never run on the system's own work: no hook can live below a file.
  settings.config.emplace_back("core.hooksPath", "/dev/null");
  std::set<std::string, std::less<>> decided;
  std::set<std::string, std::less<>> filter_drivers;
  std::set<std::string, std::less<>> textconv_drivers;
  bool names_credential_helper = false;
  auto replace = [&settings, &decided](const std::string& key, std::string value) {
    if (decided.insert(key).second) settings.config.emplace_back(key, std::move(value));
  };
  auto refuse = [&settings](const ConfigEntry& entry, const KeyParts& parts) {
    settings.refused.push_back({entry.key, entry.origin, network_section(parts.section)});
  };

  for (const auto& entry : entries) {
    if (!named_by_repository(entry, repository)) continue;
    const auto parts = split_key(entry.key);
    const std::string plain = parts.section + "." + parts.variable;
    if (is_credential_helper(parts)) {
      names_credential_helper = true;
    } else if (plain == kHooksPath || is_remote_key(parts, "vcs")) {
      // Always replaced; a remote with a helper is left out of the fetch.
    } else if (plain == kWorktree && parts.subsection.empty()) {
      if (!worktree_is_the_repository(entry, repository)) refuse(entry, parts);
    } else if (plain == kSshCommand && parts.subsection.empty()) {
      replace(entry.key, user.last(entry.key).value_or("ssh"));
    } else if (plain == kGitProxy && parts.subsection.empty()) {
      // GIT_PROXY_COMMAND, even empty, comes before every core.gitProxy.
      if (user.last(entry.key)) refuse(entry, parts);
      else settings.environment.emplace_back("GIT_PROXY_COMMAND", "");
    } else if (is_http_proxy(parts)) {
      if (auto own = user.last(entry.key)) replace(entry.key, std::move(*own));
      else refuse(entry, parts);
    } else if (const auto* neutral = neutral_entry(parts)) {
      const auto own = user.last(entry.key);
      if (neutral->neutral) replace(entry.key, own.value_or(std::string(*neutral->neutral)));
      if (is_remote_key(parts, "uploadpack") && !own) settings.names_upload_pack = true;
      // What Git shows differs only where no program of the user's takes its place.
      if (parts.section == "filter" && parts.variable != "required") {
        filter_drivers.insert(parts.subsection);
        if (parts.variable != "smudge" && !own) settings.replaced.clean.insert(parts.subsection);
        if (parts.variable != "clean") settings.replaces_file_filters = true;
      }
      if (parts.section == "diff" && parts.variable == "textconv") {
        textconv_drivers.insert(parts.subsection);
        if (!own) settings.replaced.textconv.insert(parts.subsection);
      }
    } else if (!honoured_by_table(parts)) {
      refuse(entry, parts);
    }
  }
  // Without its command a driver marked required would fail the read.
  for (const auto& driver : filter_drivers) {
    const std::string key = "filter." + driver + ".required";
    replace(key, user.last(key).value_or("false"));
  }
  // The replaced conversion must not be kept as the driver's cached answer.
  for (const auto& driver : textconv_drivers) {
    const std::string key = "diff." + driver + ".cachetextconv";
    replace(key, user.last(key).value_or("false"));
  }
  // An empty helper empties the list; the user's own helpers follow it again.
  if (names_credential_helper) {
    settings.config.emplace_back("credential.helper", "");
    for (const auto* helper : user.credential_helpers()) {
      settings.config.emplace_back(helper->key, helper->value);
    }
  }
  settings.user_ssh_command = user.last(kSshCommand);
  settings.user_ssh_variant = user.last("ssh.variant");

  decide_remotes(entries, settings);
  for (const auto& entry : entries) {
    const auto parts = split_key(entry.key);
    if (is_remote_key(parts, "uploadpack") && !named_by_repository(entry, repository)) {
      settings.upload_pack.insert_or_assign(parts.subsection, entry.value);
    }
  }
  return settings;
}

void add_submodule_settings(AutomaticSettings& settings, const AutomaticSettings& submodule,
                            const std::string& path) {
  // A key keeps the value the repository's own decision gives it. Both come
  // from the same tables and the user's own values, so a key only the
  // submodule names gets the user's own value or one that starts nothing,
  // which changes nothing the repository's own files rely on.
  std::set<std::string, std::less<>> present;
  for (const auto& [key, value] : settings.config) present.insert(key);
  for (const auto& entry : submodule.config) {
    if (!present.contains(entry.first)) settings.config.push_back(entry);
  }
  for (const auto& variable : submodule.environment) {
    if (std::ranges::find(settings.environment, variable) == settings.environment.end()) {
      settings.environment.push_back(variable);
    }
  }
  settings.names_upload_pack = settings.names_upload_pack || submodule.names_upload_pack;
  // The system talks to remotes only through the repository's own fetch and
  // listings, which never recurse into submodules: a submodule's remotes, its
  // upload-pack programs and its network-only settings play no part in them.
  // Git reaches a submodule's remote only for a lazy fetch of a partial
  // clone's missing object, which the entries above, GIT_ALLOW_PROTOCOL and
  // names_upload_pack keep from starting any program; such settings can at
  // most change where that request goes.
  for (const auto& refused : submodule.refused) {
    if (refused.network) continue;
    auto added = refused;
    added.submodule = refused.submodule.empty() ? path : path + "/" + refused.submodule;
    settings.refused.push_back(std::move(added));
  }
  // The replaced drivers describe the files the repository's own patches
  // show; a submodule's files are never among them, nor checked out by the
  // automatic fetch.
}

std::string AutomaticSettings::upload_pack_option(std::string_view remote) const {
  const auto own = upload_pack.find(remote);
  return "--upload-pack=" + (own == upload_pack.end() ? std::string("git-upload-pack") : own->second);
}

bool AutomaticSettings::leaves_out(std::string_view remote) const {
  return std::ranges::any_of(left_out_remotes,
                             [remote](const LeftOutRemote& left) { return left.name == remote; });
}

std::vector<const RefusedSetting*> AutomaticSettings::refusing(bool network) const {
  std::vector<const RefusedSetting*> found;
  for (const auto& setting : refused) {
    if (network || !setting.network) found.push_back(&setting);
  }
  return found;
}

std::string refusal_notice(const std::vector<const RefusedSetting*>& refused) {
  std::string names;
  for (const auto* setting : refused) {
    if (!names.empty()) names += ", ";
    names += setting->key;
    if (!setting->submodule.empty()) {
      constexpr std::string_view kFile = "file:";
      std::string_view file = setting->origin;
      if (file.starts_with(kFile)) file.remove_prefix(kFile.size());
      names += fmt::format(" (submodule {}, {})", setting->submodule, file);
    }
  }
  return fmt::format(
      "Automatic work is paused for this repository: its own configuration sets {}, which "
      "Quorvanta does not honour on its own. Your own actions (Fetch, Pull, opening the file) "
      "honour it as Git does.",
      names);
}

}  // namespace quorvanta::git_command
