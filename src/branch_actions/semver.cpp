// Semantic versions of tags: reading, precedence, the next version, text.

#include <fmt/format.h>

#include <limits>
#include <vector>

#include "branch_actions/tag_shorthand.hpp"
#include "support/decimal.hpp"

namespace quorvanta::branch_actions {
namespace {

constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();

// None means "not a number that fits 64 bits", which the callers treat as text or as no version.
std::optional<std::uint64_t> number(std::string_view text) {
  auto parsed = support::decimal::parse_unsigned(text);
  if (!parsed) return std::nullopt;
  return *parsed;
}

// Empty parts are kept, so `1..2` gives `1`, an empty part and `2`, and empty text gives one empty
// part. The views point into `text`, which has to outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto end = text.find(separator);
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

// Numbers compare by value, so 2 ranks below 10, and any number ranks below a word; two words
// compare as text. A run of digits too large for 64 bits is handled as a word.
std::strong_ordering compare_identifier(std::string_view left, std::string_view right) {
  const auto left_number = number(left);
  const auto right_number = number(right);
  if (left_number && right_number) return *left_number <=> *right_number;
  if (left_number) return std::strong_ordering::less;
  if (right_number) return std::strong_ordering::greater;
  return left <=> right;
}

Result<std::uint64_t> raised(std::uint64_t value, std::string_view part, const Semver& base) {
  // Adding one to the largest value would wrap to 0 and produce a lower version, so the bump is
  // refused.
  if (value == kLargest) {
    return std::unexpected(RepositoryError::refused(fmt::format(
        "the {} number of version {} is already the largest possible; choose the tag name yourself",
        part, base.format())));
  }
  return value + 1;
}

}  // namespace

std::strong_ordering compare_precedence(const Semver& left, const Semver& right) {
  if (auto order = left.major <=> right.major; order != 0) return order;
  if (auto order = left.minor <=> right.minor; order != 0) return order;
  if (auto order = left.patch <=> right.patch; order != 0) return order;
  // Two releases come out equal here. For 1.2.0 against 1.2.0-rc.1 the comparison is true against
  // false, which makes the release greater.
  if (!left.prerelease || !right.prerelease) {
    // A release ranks above its prereleases.
    return right.prerelease.has_value() <=> left.prerelease.has_value();
  }
  const auto left_parts = split(*left.prerelease, '.');
  const auto right_parts = split(*right.prerelease, '.');
  for (std::size_t index = 0; index < left_parts.size() && index < right_parts.size(); ++index) {
    if (auto order = compare_identifier(left_parts[index], right_parts[index]); order != 0) {
      return order;
    }
  }
  // All shared identifiers are equal, so the longer list ranks higher: `rc` comes before `rc.1`.
  return left_parts.size() <=> right_parts.size();
}

Result<Semver> Semver::next(BumpLevel level) const {
  Semver result = *this;
  // A prerelease moves to its next prerelease whatever `level` says, and its three numbers stay.
  // `beta.2` splits into `beta` and `2` and becomes `beta.3`, a lone `4` becomes `5`, and `rc`,
  // having no number at its end, becomes `rc.1`.
  if (prerelease) {
    const auto dot = prerelease->rfind('.');
    const auto head = dot == std::string::npos ? std::string_view() : std::string_view(*prerelease).substr(0, dot);
    const auto last = dot == std::string::npos ? std::string_view(*prerelease)
                                               : std::string_view(*prerelease).substr(dot + 1);
    if (const auto value = number(last)) {
      const auto advanced = *value == kLargest ? kLargest : *value + 1;
      result.prerelease = head.empty() ? fmt::format("{}", advanced) : fmt::format("{}.{}", head, advanced);
    } else {
      result.prerelease = *prerelease + ".1";
    }
    return result;
  }
  // The numbers below the raised one start again at 0: 1.4.7 becomes 1.4.8, 1.5.0 or 2.0.0.
  switch (level) {
    case BumpLevel::Patch: {
      auto patch_number = raised(patch, "patch", *this);
      if (!patch_number) return std::unexpected(patch_number.error());
      result.patch = *patch_number;
      break;
    }
    case BumpLevel::Minor: {
      auto minor_number = raised(minor, "minor", *this);
      if (!minor_number) return std::unexpected(minor_number.error());
      result.minor = *minor_number;
      result.patch = 0;
      break;
    }
    case BumpLevel::Major: {
      auto major_number = raised(major, "major", *this);
      if (!major_number) return std::unexpected(major_number.error());
      result.major = *major_number;
      result.minor = 0;
      result.patch = 0;
      break;
    }
  }
  return result;
}

std::string Semver::format() const {
  auto text = fmt::format("{}.{}.{}", major, minor, patch);
  if (prerelease) text += "-" + *prerelease;
  return text;
}

std::optional<Semver> tag_version(std::string_view tag, const TagShorthand& shape) {
  // The length is tested first because prefix and suffix could overlap: `aba` starts with `ab` and
  // ends with `ba`, yet is too short for both, and the length computed below would wrap.
  if (tag.size() < shape.prefix.size() + shape.suffix.size() || !tag.starts_with(shape.prefix) ||
      !tag.ends_with(shape.suffix)) {
    return std::nullopt;
  }
  auto version = tag.substr(shape.prefix.size(), tag.size() - shape.prefix.size() - shape.suffix.size());
  Semver semver;
  // Cuts at the first dash, so later ones belong to the prerelease: `1.2.0-rc-1` has the
  // prerelease `rc-1`. A dash with nothing after it is no version.
  if (const auto dash = version.find('-'); dash != std::string_view::npos) {
    if (dash + 1 == version.size()) return std::nullopt;
    semver.prerelease = std::string(version.substr(dash + 1));
    version = version.substr(0, dash);
  }
  const auto parts = split(version, '.');
  if (parts.size() != 3) return std::nullopt;
  const auto major = number(parts[0]);
  const auto minor = number(parts[1]);
  const auto patch = number(parts[2]);
  if (!major || !minor || !patch) return std::nullopt;
  semver.major = *major;
  semver.minor = *minor;
  semver.patch = *patch;
  return semver;
}

}  // namespace quorvanta::branch_actions
