#pragma once
// Asking an executable for its version, and reading a version number.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvanta::tool_compatibility {

struct Version {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  friend bool operator==(const Version&, const Version&) = default;
};

// Runs `program --version` with the augmented PATH and answers the first line
// it printed (standard output on success, standard error otherwise), trimmed
// and cut to 160 characters, or the text of what went wrong. The child is
// killed at the deadline.
std::expected<std::string, std::string> read_version_with_timeout(
    const std::filesystem::path& program, std::uint64_t seconds);

// The first version number in the text: "git version 2.39.3 (custom build 146)"
// gives 2.39.3 and "2.17" gives 2.17.0.
std::optional<Version> parse_version(std::string_view text);

}  // namespace quorvanta::tool_compatibility
