#pragma once
// Update packages are gzip-compressed tar archives (ustar) of the
// application's directory. Only directories and regular files are taken:
// a link, a device, an extended header, an absolute name or a name with a
// ".." component refuses the whole package.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace quorvanta::updater {

struct UnpackLimits {
  std::uint64_t max_total_bytes = std::uint64_t{2} << 30;
  std::uint64_t max_entries = 100'000;
};

// Called after each entry is written, with its name inside the package.
using UnpackProgress = std::function<void(std::string_view name)>;

// Unpacks `package` into `destination`, an empty directory this program just
// made (so nothing in it can be a link). Files keep only their execute bits
// (0755 or 0644). The error is a sentence for the user; on error the caller
// removes `destination`.
std::expected<void, std::string> unpack_package(const std::filesystem::path& package,
                                                const std::filesystem::path& destination,
                                                const UnpackLimits& limits = {},
                                                const UnpackProgress& progress = {});

}  // namespace quorvanta::updater
