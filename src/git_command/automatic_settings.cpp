#include "git_command/automatic_settings.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <map>
#include <type_traits>

#include <fmt/format.h>

#include "git_command/automatic_settings_tables.hpp"
#include "git_command/config_key.hpp"
#include "git_command/remote_addresses.hpp"
#include "support/ascii.hpp"
#include "support/utf8.hpp"

namespace quorvanta::git_command {
namespace {

namespace fs = std::filesystem;
namespace tables = settings_tables;

// Keys whose treatment depends on their value or the user's own.
constexpr std::string_view kWorktree = "core.worktree";
constexpr std::string_view kSshCommand = "core.sshcommand";
constexpr std::string_view kGitProxy = "core.gitproxy";
constexpr std::string_view kHttpProxy = "http.proxy";
constexpr std::string_view kCurlResolve = "http.curloptresolve";
// Files that make HTTPS trust a server or present a certificate; no value
// but the user's own can stand for them.
constexpr std::string_view kHttpsFiles[] = {
    "http.sslcainfo",      "http.sslcapath",    "http.sslcert",     "http.sslkey",
    "http.proxysslcainfo", "http.proxysslcert", "http.proxysslkey"};
// Numbers of workers or threads a run starts; Git takes 0 for "as many as cores".
constexpr std::string_view kCapped[] = {"checkout.workers", "index.threads", "pack.threads"};

// Sections where `<section>.<url>.<name>` scopes `<section>.<name>` to
// addresses: such a key is judged as the key without its address.
bool url_scoped(std::string_view section) { return section == "http" || section == "credential"; }

KeyParts judged_parts(KeyParts parts) {
  if (url_scoped(parts.section)) parts.subsection.clear();
  return parts;
}

std::string plain_name(const KeyParts& parts) { return parts.section + "." + parts.variable; }

bool is_credential_helper(const KeyParts& parts) {
  return parts.section == "credential" && parts.variable == "helper";
}

bool is_remote_key(const KeyParts& parts, std::string_view variable) {
  return parts.section == "remote" && !parts.subsection.empty() && parts.variable == variable;
}

bool is_https_file(const KeyParts& judged) {
  return std::ranges::find(kHttpsFiles, plain_name(judged)) != std::end(kHttpsFiles);
}

bool is_capped(std::string_view key) {
  const auto parts = split_key(key);
  return parts.subsection.empty() &&
         std::ranges::find(kCapped, plain_name(parts)) != std::end(kCapped);
}

// Sections read only when Git talks to a remote.
bool network_section(std::string_view section) {
  static constexpr std::string_view kNetwork[] = {
      "http", "remote", "remotes", "url", "protocol", "fetch", "transfer",
      "credential", "ssh", "uploadpack", "bundle", "promisor"};
  return std::ranges::find(kNetwork, section) != std::end(kNetwork);
}

template <typename Entries>
bool any_matches(const Entries& entries, const KeyParts& parts) {
  return std::ranges::any_of(entries, [&parts](const auto& entry) {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(entry)>, std::string_view>) {
      return matches(entry, parts);
    } else {
      return matches(entry.pattern, parts);
    }
  });
}

const tables::Neutralised* neutral_entry(const KeyParts& judged) {
  for (const auto& entry : tables::neutralised()) {
    if (matches(entry.pattern, judged)) return &entry;
  }
  return nullptr;
}

bool always_replaced(const KeyParts& judged) { return any_matches(tables::always_replaced(), judged); }
bool decided_by_value(const KeyParts& judged) { return any_matches(tables::decided_by_value(), judged); }
bool honoured_by_table(const KeyParts& judged) { return any_matches(tables::honoured(), judged); }

// Git's reading of a boolean.
bool git_boolean(const ConfigEntry& entry) {
  if (entry.valueless) return true;
  const auto value = support::ascii::to_lower(entry.value);
  if (value == "true" || value == "yes" || value == "on") return true;
  if (value.empty() || value == "false" || value == "no" || value == "off") return false;
  long long number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  return error == std::errc() && number != 0;
}

// Git's reading of a number with an optional k, m or g; nothing when Git
// would refuse it (a boolean for index.threads counts as 0 or 1).
std::optional<long long> git_number(const ConfigEntry& entry) {
  const auto value = support::ascii::to_lower(entry.value);
  if (entry.key == "index.threads") {
    if (entry.valueless || value == "true" || value == "yes" || value == "on") return 0;
    if (value == "false" || value == "no" || value == "off") return 1;
  }
  long long number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc()) return std::nullopt;
  const std::string_view unit(end, value.data() + value.size() - end);
  long long factor = 1;
  if (unit == "k") factor = 1024;
  else if (unit == "m") factor = 1024 * 1024;
  else if (unit == "g") factor = 1024 * 1024 * 1024;
  else if (!unit.empty()) return std::nullopt;
  if (number > std::numeric_limits<long long>::max() / factor) return std::numeric_limits<long long>::max();
  return number * factor;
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
  // The user's own entries of a list Git resets with an empty value.
  [[nodiscard]] std::vector<const ConfigEntry*> list(const auto& belongs) const {
    std::vector<const ConfigEntry*> found;
    for (const auto* entry : user_) {
      if (belongs(split_key(entry->key))) found.push_back(entry);
    }
    return found;
  }

 private:
  std::vector<const ConfigEntry*> user_;
};

// The proxy Git would take from the environment for an HTTPS address.
std::string environment_proxy() {
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

// The working tree core.worktree names (relative to the directory of the
// file that sets it), when it lies inside a repository other than this one.
std::optional<std::string> worktree_notice(const ConfigEntry& entry, const fs::path& repository) {
  constexpr std::string_view kFile = "file:";
  if (!entry.origin.starts_with(kFile)) return std::nullopt;
  const fs::path directory = (repository / entry.origin.substr(kFile.size())).parent_path();
  std::error_code ignored;
  const auto worktree = fs::weakly_canonical(directory / entry.value, ignored);
  const auto own = fs::weakly_canonical(repository, ignored);
  if (worktree == own) return std::nullopt;
  // The nearest folder at or above the working tree that holds a repository.
  for (auto folder = worktree; !folder.empty(); folder = folder.parent_path()) {
    if (fs::exists(folder / ".git", ignored)) {
      if (folder == own) return std::nullopt;
      return fmt::format(
          "This repository's own configuration sets core.worktree to {}, inside the repository "
          "{}: the files Quorvanta shows and changes for it are that folder's.",
          support::utf8::path_text(worktree), support::utf8::path_text(folder));
    }
    if (folder == folder.parent_path()) break;
  }
  return std::nullopt;
}

void decide_remotes(const std::vector<ConfigEntry>& entries, AutomaticSettings& settings,
                    const std::vector<std::string>& https_files) {
  InsteadOfRules rules;
  std::map<std::string, bool, std::less<>> skipped;
  for (const auto& entry : entries) {
    const auto parts = split_key(entry.key);
    if (parts.section == "url" && parts.variable == "insteadof" && !parts.subsection.empty()) {
      rules.emplace_back(parts.subsection, entry.value);
    }
    // Git keeps one flag for both keys: the last entry of either decides.
    if (is_remote_key(parts, "skipfetchall") || is_remote_key(parts, "skipdefaultupdate")) {
      skipped.insert_or_assign(parts.subsection, git_boolean(entry));
    }
  }
  for (const auto& [name, skip] : skipped) {
    if (skip) settings.not_fetched_by_all.insert(name);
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
      } else if (parts.variable == "url" && !https_files.empty() && uses_http_transport(address)) {
        leave_out(name, fmt::format("this repository's own {} names a file for HTTPS, which "
                                    "automatic fetches do not use",
                                    https_files.front()));
      }
    }
  }
}

// A key of a filter driver: `filter.<driver>.<variable>`.
bool is_filter_key(const KeyParts& parts) { return parts.section == "filter" && !parts.subsection.empty(); }

// No filter runs on the program's own work, whoever names it: a driver exists
// for Git only through its `filter.<driver>.*` keys, all of which the listing
// holds, and one whose programs are empty is no filter at all (Git LFS, the
// user's own filter, included). Nothing that reads the configuration the way
// a filter does is then ever started. `required` is off, or the read fails
// for want of the program.
void neutralise_filters(const std::vector<ConfigEntry>& entries, AutomaticSettings& settings) {
  // Per driver, whether the last value of its clean and process programs names one.
  struct Programs {
    bool clean = false;
    bool process = false;
  };
  std::map<std::string, Programs, std::less<>> drivers;
  for (const auto& entry : entries) {
    const auto parts = split_key(entry.key);
    if (!is_filter_key(parts)) continue;
    auto& programs = drivers[parts.subsection];
    const bool names = !entry.valueless && !entry.value.empty();
    if (parts.variable == "clean") programs.clean = names;
    if (parts.variable == "process") programs.process = names;
  }
  for (const auto& [driver, programs] : drivers) {
    for (const std::string_view variable : {"clean", "smudge", "process"}) {
      settings.config.emplace_back(fmt::format("filter.{}.{}", driver, variable), "");
    }
    settings.config.emplace_back(fmt::format("filter.{}.required", driver), "false");
    if (programs.clean || programs.process) settings.replaced.clean.insert(driver);
  }
}

}  // namespace

Treatment treatment_of(std::string_view key, const KnownVariables& known) {
  const auto judged = judged_parts(split_key(key));
  if (always_replaced(judged) || decided_by_value(judged) || neutral_entry(judged)) {
    return Treatment::Neutralised;
  }
  if (honoured_by_table(judged)) return Treatment::Honoured;
  // A variable the running Git does not know is one it never reads.
  return known.knows(judged) ? Treatment::Refused : Treatment::Honoured;
}

AutomaticSettings decide_automatic_settings(const std::vector<ConfigEntry>& entries,
                                            const fs::path& repository,
                                            const KnownVariables& known, unsigned cores) {
  const UserValues user(entries, repository);
  AutomaticSettings settings;
  std::set<std::string, std::less<>> decided;
  for (const auto& always : tables::always_replaced()) {
    settings.config.emplace_back(std::string(always.pattern), std::string(*always.neutral));
    decided.insert(std::string(always.pattern));
  }
  std::set<std::string, std::less<>> textconv_drivers;
  std::vector<std::string> https_files;
  bool names_credential_helper = false;
  bool names_curl_resolve = false;
  auto replace = [&settings, &decided](const std::string& key, std::string value) {
    if (decided.insert(key).second) settings.config.emplace_back(key, std::move(value));
  };
  auto refuse = [&settings](const ConfigEntry& entry, const KeyParts& parts) {
    settings.refused.push_back({entry.key, entry.origin, network_section(parts.section)});
  };
  auto set_aside = [&settings](const std::string& key, RemoteTransport transport) {
    const bool known_already = std::ranges::any_of(
        settings.set_aside, [&key](const SetAsideSetting& setting) { return setting.key == key; });
    if (!known_already) settings.set_aside.push_back({key, transport});
  };

  for (const auto& entry : entries) {
    if (!named_by_repository(entry, repository)) continue;
    const auto parts = split_key(entry.key);
    const auto judged = judged_parts(parts);
    const std::string plain = plain_name(judged);
    if (always_replaced(judged)) {
      // Replaced on every run of the program's own.
    } else if (is_filter_key(parts)) {
      // Every driver is decided below, whoever names it.
    } else if (is_credential_helper(parts)) {
      names_credential_helper = true;
    } else if (is_remote_key(parts, "vcs")) {
      // A remote with a helper is left out of the fetch.
    } else if (plain == kWorktree && parts.subsection.empty()) {
      if (auto notice = worktree_notice(entry, repository)) settings.notices.push_back(std::move(*notice));
    } else if (plain == kSshCommand && parts.subsection.empty()) {
      const auto own = user.last(entry.key);
      replace(entry.key, own.value_or("ssh"));
      if (!own) set_aside("core.sshCommand", RemoteTransport::Ssh);
    } else if (plain == kGitProxy && parts.subsection.empty()) {
      // GIT_PROXY_COMMAND, even empty, comes before every core.gitProxy: the
      // user's own entries cannot be told from the repository's.
      if (std::ranges::find(settings.environment, std::pair<std::string, std::string>(
                                                      "GIT_PROXY_COMMAND", "")) ==
          settings.environment.end()) {
        settings.environment.emplace_back("GIT_PROXY_COMMAND", "");
      }
      set_aside("core.gitProxy", RemoteTransport::Git);
    } else if (plain == kHttpProxy) {
      const auto own = user.last(entry.key);
      replace(entry.key, own.value_or(environment_proxy()));
      if (!own) set_aside(entry.key, RemoteTransport::Http);
    } else if (plain == kCurlResolve) {
      names_curl_resolve = true;
      set_aside(entry.key, RemoteTransport::Http);
    } else if (is_https_file(judged)) {
      if (auto own = user.last(entry.key)) {
        replace(entry.key, std::move(*own));
      } else {
        settings.refuses_http = true;
        https_files.push_back(entry.key);
        set_aside(entry.key, RemoteTransport::Http);
      }
    } else if (is_capped(entry.key)) {
      // Decided below from every entry, the user's own included.
    } else if (const auto* neutral = neutral_entry(judged)) {
      const auto own = user.last(entry.key);
      if (neutral->neutral) {
        const auto value = own.value_or(std::string(*neutral->neutral));
        if (parts.section == "http" && value != entry.value) set_aside(entry.key, RemoteTransport::Http);
        if (is_remote_key(parts, "proxy") && value != entry.value) set_aside(entry.key, RemoteTransport::Http);
        replace(entry.key, value);
      }
      if (is_remote_key(parts, "uploadpack") && !own) settings.names_upload_pack = true;
      if (parts.section == "diff" && parts.variable == "textconv") {
        textconv_drivers.insert(parts.subsection);
        if (!own) settings.replaced.textconv.insert(parts.subsection);
      }
    } else if (!honoured_by_table(judged) && known.knows(judged)) {
      refuse(entry, parts);
    }
  }
  neutralise_filters(entries, settings);
  // The replaced conversion must not be kept as the driver's cached answer.
  for (const auto& driver : textconv_drivers) {
    const std::string key = "diff." + driver + ".cachetextconv";
    replace(key, user.last(key).value_or("false"));
  }
  // An empty value empties a list; the user's own entries follow it again.
  if (names_credential_helper) {
    settings.config.emplace_back("credential.helper", "");
    for (const auto* helper : user.list(is_credential_helper)) {
      settings.config.emplace_back(helper->key, helper->value);
    }
  }
  if (names_curl_resolve) {
    settings.config.emplace_back("http.curloptResolve", "");
    for (const auto* resolve : user.list([](const KeyParts& parts) {
           return parts.section == "http" && parts.variable == "curloptresolve";
         })) {
      settings.config.emplace_back(resolve->key, resolve->value);
    }
  }
  // Workers and threads: as many as the machine has cores, at most.
  for (const auto key : kCapped) {
    const ConfigEntry* last = nullptr;
    for (const auto& entry : entries) {
      if (support::ascii::to_lower(entry.key) == key) last = &entry;
    }
    if (last == nullptr) continue;
    const auto number = git_number(*last);
    if (!number || *number > static_cast<long long>(cores)) replace(std::string(key), std::to_string(cores));
  }
  settings.user_ssh_command = user.last(kSshCommand);
  settings.user_ssh_variant = user.last("ssh.variant");

  decide_remotes(entries, settings, https_files);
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
  if (submodule.declined && !settings.declined) settings.declined = submodule.declined;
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

std::string AutomaticSettings::set_aside_notice(std::string_view address) const {
  std::vector<std::string_view> keys;
  for (const auto& setting : set_aside) {
    const bool concerns = setting.transport == RemoteTransport::Http ? uses_http_transport(address)
                          : setting.transport == RemoteTransport::Ssh
                              ? uses_ssh_transport(address)
                              : address.starts_with("git://");
    if (concerns) keys.push_back(setting.key);
  }
  if (keys.empty()) return {};
  std::string names;
  for (const auto key : keys) {
    if (!names.empty()) names += ", ";
    names += key;
  }
  return fmt::format(
      "Automatic fetches set aside this repository's own {}, which may be why this one failed; "
      "your own Fetch honours {}.",
      names, keys.size() == 1 ? "it" : "them");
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
      "this Git reads and Quorvanta does not yet judge. Your own actions (Fetch, Pull, opening "
      "the file) honour it as Git does.",
      names);
}

std::string listing_stuck_notice(const fs::path& file) {
  return fmt::format(
      "Automatic work is paused for this repository: listing its configuration ({}) made no "
      "progress and was stopped. Reload the repository to try again; your own actions honour it "
      "as Git does.",
      support::utf8::path_text(file));
}

std::string oversized_notice(std::string_view what) {
  return fmt::format(
      "Automatic work is paused for this repository: its configuration is larger than Quorvanta "
      "reads on its own ({}). Your own actions honour it as Git does.",
      what);
}

}  // namespace quorvanta::git_command
