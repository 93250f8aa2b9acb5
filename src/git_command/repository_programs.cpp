#include "git_command/repository_programs.hpp"

#include <algorithm>
#include <optional>
#include <set>

namespace quorvanta::git_command {
namespace {

namespace fs = std::filesystem;

// Hooks never run on automatic work: no hook can live below a file.
constexpr std::string_view kNoHooks = "core.hooksPath=/dev/null";

struct KeyParts {
  std::string_view section;
  std::string_view subsection;  // empty when the key has none
  std::string_view variable;
};

KeyParts split_key(std::string_view key) {
  const auto first = key.find('.');
  const auto last = key.rfind('.');
  if (first == std::string_view::npos) return {key, {}, {}};
  if (first == last) return {key.substr(0, first), {}, key.substr(last + 1)};
  return {key.substr(0, first), key.substr(first + 1, last - first - 1), key.substr(last + 1)};
}

bool is_credential_helper(std::string_view key) {
  const auto parts = split_key(key);
  return parts.section == "credential" && parts.variable == "helper";
}

// The value that replaces a repository's own for `key` when the user has none;
// nullopt: `key` names no program.
std::optional<std::string_view> safe_value(std::string_view key) {
  const auto parts = split_key(key);
  if (parts.section == "filter" && !parts.subsection.empty() &&
      (parts.variable == "clean" || parts.variable == "smudge" || parts.variable == "process")) {
    return "";  // an empty filter command is no filter
  }
  if (parts.section == "diff" && !parts.subsection.empty() && parts.variable == "textconv") {
    return "cat";  // the content as it is
  }
  if (parts.section == "merge" && !parts.subsection.empty() && parts.variable == "driver") {
    return "git merge-file %A %O %B";  // Git's own text merge
  }
  if (key == "gpg.program" || key == "gpg.openpgp.program") return "gpg";
  if (key == "gpg.ssh.program") return "ssh-keygen";
  if (key == "gpg.x509.program") return "gpgsm";
  if (key == "core.fsmonitor") return "false";
  if (key == "core.sshcommand") return "ssh";
  if (key == "core.askpass") return "";
  if (parts.section == "remote" && !parts.subsection.empty()) {
    if (parts.variable == "uploadpack") return "git-upload-pack";
    if (parts.variable == "receivepack") return "git-receive-pack";
  }
  return std::nullopt;
}

// The name Git reads back for the key: a `-c` key's section and variable are
// case-insensitive, its subsection is not, and the listing already has them so.
std::string override_text(std::string_view key, std::string_view value) {
  std::string text(key);
  text += '=';
  text += value;
  return text;
}

class UserValues {
 public:
  UserValues(const std::vector<ConfigEntry>& entries, const fs::path& repository) {
    for (const auto& entry : entries) {
      if (!named_by_repository(entry, repository)) user_.push_back(&entry);
    }
  }
  std::optional<std::string_view> last(std::string_view key) const {
    for (auto it = user_.rbegin(); it != user_.rend(); ++it) {
      if ((*it)->key == key) return (*it)->value;
    }
    return std::nullopt;
  }
  std::vector<const ConfigEntry*> credential_helpers() const {
    std::vector<const ConfigEntry*> helpers;
    for (const auto* entry : user_) {
      if (is_credential_helper(entry->key)) helpers.push_back(entry);
    }
    return helpers;
  }

 private:
  std::vector<const ConfigEntry*> user_;
};

}  // namespace

std::vector<ConfigEntry> parse_config_listing(std::string_view listing) {
  std::vector<ConfigEntry> entries;
  auto next_field = [&listing]() -> std::optional<std::string_view> {
    const auto end = listing.find('\0');
    if (end == std::string_view::npos) return std::nullopt;
    const auto field = listing.substr(0, end);
    listing.remove_prefix(end + 1);
    return field;
  };
  while (!listing.empty()) {
    const auto scope = next_field();
    const auto origin = next_field();
    const auto pair = next_field();
    if (!scope || !origin || !pair) break;
    ConfigEntry entry{std::string(*scope), std::string(*origin), {}, {}};
    const auto newline = pair->find('\n');
    entry.key = std::string(pair->substr(0, newline));
    if (newline != std::string_view::npos) entry.value = std::string(pair->substr(newline + 1));
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool named_by_repository(const ConfigEntry& entry, const fs::path& repository) {
  if (entry.scope == "local" || entry.scope == "worktree") return true;
  constexpr std::string_view kFile = "file:";
  if (!entry.origin.starts_with(kFile)) return false;
  const fs::path origin = fs::path(entry.origin.substr(kFile.size()));
  std::error_code ignored;
  const fs::path file = fs::weakly_canonical(repository / origin, ignored);
  const fs::path root = fs::weakly_canonical(repository, ignored);
  const auto [root_end, file_at] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  (void)file_at;
  return root_end == root.end();
}

std::vector<std::string> program_overrides(const std::vector<ConfigEntry>& entries,
                                           const fs::path& repository) {
  const UserValues user(entries, repository);
  std::vector<std::string> overrides{std::string(kNoHooks)};
  std::set<std::string, std::less<>> done;
  std::set<std::string, std::less<>> filter_drivers;
  std::set<std::string, std::less<>> textconv_drivers;
  bool names_credential_helper = false;

  for (const auto& entry : entries) {
    if (!named_by_repository(entry, repository)) continue;
    if (is_credential_helper(entry.key)) {
      names_credential_helper = true;
      continue;
    }
    const auto safe = safe_value(entry.key);
    if (!safe || !done.insert(entry.key).second) continue;
    overrides.push_back(override_text(entry.key, user.last(entry.key).value_or(*safe)));
    const auto parts = split_key(entry.key);
    if (parts.section == "filter") filter_drivers.insert(std::string(parts.subsection));
    if (parts.section == "diff") textconv_drivers.insert(std::string(parts.subsection));
  }
  // Without its command a driver marked required would fail the read.
  for (const auto& driver : filter_drivers) {
    const std::string key = "filter." + driver + ".required";
    overrides.push_back(override_text(key, user.last(key).value_or("false")));
  }
  // The replaced conversion must not be kept as the driver's cached answer.
  for (const auto& driver : textconv_drivers) {
    const std::string key = "diff." + driver + ".cachetextconv";
    overrides.push_back(override_text(key, user.last(key).value_or("false")));
  }
  // An empty helper empties the list; the user's own helpers follow it again.
  if (names_credential_helper) {
    overrides.push_back("credential.helper=");
    for (const auto* helper : user.credential_helpers()) {
      overrides.push_back(override_text(helper->key, helper->value));
    }
  }
  return overrides;
}

std::optional<std::string> upload_pack_option(const std::vector<std::string>& overrides,
                                              std::string_view git_command_name) {
  if (git_command_name != "fetch" && git_command_name != "ls-remote") return std::nullopt;
  for (const auto& text : overrides) {
    const auto equals = text.find('=');
    const auto key = std::string_view(text).substr(0, equals);
    const auto parts = split_key(key);
    if (parts.section == "remote" && parts.variable == "uploadpack") {
      return "--upload-pack=" + text.substr(equals + 1);
    }
  }
  return std::nullopt;
}

ReplacedDrivers replaced_drivers(const std::vector<std::string>& overrides) {
  ReplacedDrivers drivers;
  for (const auto& assignment : overrides) {
    const auto equals = assignment.find('=');
    const auto value = std::string_view(assignment).substr(equals + 1);
    const auto parts = split_key(std::string_view(assignment).substr(0, equals));
    if (parts.subsection.empty()) continue;
    if (parts.section == "diff" && parts.variable == "textconv" && value == "cat") {
      drivers.textconv.emplace(parts.subsection);
    }
    if (parts.section == "filter" && (parts.variable == "clean" || parts.variable == "process") &&
        value.empty()) {
      drivers.clean.emplace(parts.subsection);
    }
  }
  return drivers;
}

bool replaces_file_filters(const std::vector<std::string>& overrides) {
  return std::ranges::any_of(overrides, [](const std::string& assignment) {
    const auto parts = split_key(std::string_view(assignment).substr(0, assignment.find('=')));
    return parts.section == "filter" && (parts.variable == "smudge" || parts.variable == "process");
  });
}

}  // namespace quorvanta::git_command
