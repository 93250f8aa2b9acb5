#pragma once
// The version-tag shorthand: a tag name typed with a marker ("~next", "~+"
// or "˜+", as in rel-~next) becomes the next semantic version for the commit
// the tag will point to. The base is the greatest tag of the same shape that
// the commit contains; the conventional-commit messages since then choose a
// patch, minor or major step. Read-only.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "branch_actions/checks.hpp"
#include "support/json.hpp"

namespace quorvanta::branch_actions {

enum class BumpLevel { Patch, Minor, Major };

struct Semver {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::optional<std::string> prerelease;  // without its leading "-"

  // A prerelease advances its last number (or gains ".1"), whatever the
  // level; otherwise the level's number grows and the lower ones reset. A
  // number that would pass 2^64-1 fails rather than wrap.
  [[nodiscard]] Result<Semver> next(BumpLevel level) const;
  [[nodiscard]] std::string format() const;
  // Semantic Versioning precedence.
  friend std::strong_ordering compare_precedence(const Semver& left, const Semver& right);
  friend bool operator==(const Semver&, const Semver&) = default;
};

struct MatchingTag {
  std::string name;
  Semver version;
};

struct TagShorthand {
  std::string prefix;
  std::string suffix;
};

struct TagShorthandResolution {
  std::string input;
  std::string resolved;
  bool changed = false;
};

Json write_json(const TagShorthandResolution& resolution);

// The text around the first marker found, trying "~next", "~+" and "˜+" in
// that order; none without a marker.
std::optional<TagShorthand> parse_tag_shorthand(std::string_view input);

// The version of a tag name that fits prefix<major.minor.patch[-prerelease]>suffix.
std::optional<Semver> tag_version(std::string_view tag, const TagShorthand& shape);

// The level one commit message asks for, for tags with that prefix.
BumpLevel message_bump(std::string_view message, std::string_view prefix);

// The greatest fitting tag among the listed names (one per line); of equal
// versions the one listed later.
std::optional<MatchingTag> greatest_matching_tag(std::string_view tag_list,
                                                 const TagShorthand& shape);

Result<std::optional<MatchingTag>> latest_matching_tag(const std::filesystem::path& repository,
                                                       std::string_view commit,
                                                       const TagShorthand& shape);

Result<BumpLevel> conventional_bump_since(const std::filesystem::path& repository,
                                          const std::optional<std::string>& tag,
                                          std::string_view commit, std::string_view prefix);

Result<TagShorthandResolution> resolve_tag_shorthand(const std::filesystem::path& path,
                                                     std::string_view input,
                                                     std::string_view target);

}  // namespace quorvanta::branch_actions
