/*
 * Splits a configuration listing into entries and tells which of them the repository itself
 * supplies. Each entry is three fields, each closed by a NUL: scope, origin, then key and value.
 * named_by_repository goes by scope and origin only, never by the key.
 */
#include "git_command/repository_programs.hpp"

#include <algorithm>
#include <optional>

namespace quorvanta::git_command {

namespace fs = std::filesystem;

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
    // A listing cut off in the middle keeps its complete entries and loses the partial one.
    if (!scope || !origin || !pair) break;
    ConfigEntry entry{std::string(*scope), std::string(*origin), {}, {}};
    const auto newline = pair->find('\n');
    // "core.bare\ntrue" splits at the line feed. Without one the whole field is the key, and
    // valueless tells that from an empty value.
    entry.key = std::string(pair->substr(0, newline));
    if (newline != std::string_view::npos) entry.value = std::string(pair->substr(newline + 1));
    entry.valueless = newline == std::string_view::npos;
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
  // An absolute origin replaces the repository in this join; a relative one is taken from it.
  const fs::path file = fs::weakly_canonical(repository / origin, ignored);
  const fs::path root = fs::weakly_canonical(repository, ignored);
  // Compared by whole path components, so "/repo/x" is not inside "/r".
  const auto [root_end, file_at] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  (void)file_at;
  return root_end == root.end();
}

}  // namespace quorvanta::git_command
