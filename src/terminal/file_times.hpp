#pragma once
// File times in whole milliseconds since the Unix epoch, symbolic links followed.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quorvanta::terminal {

// The modification time; nothing when it cannot be read or lies before the epoch.
std::optional<std::uint64_t> modified_millis(const std::filesystem::path& path);

// The creation (birth) time the file system reports; nothing when it reports none.
std::optional<std::uint64_t> created_millis(const std::filesystem::path& path);

}  // namespace quorvanta::terminal
