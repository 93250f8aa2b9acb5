#pragma once
// Comparing paths as written, without touching the file system.

#include <filesystem>

namespace quorvanta::support {

// True when both paths have the same components: repeated and trailing "/" and
// "." components make no difference; symbolic links are not resolved, ".." is
// an ordinary component and bytes are compared exactly (case-sensitive).
bool same_components(const std::filesystem::path& left, const std::filesystem::path& right);

}  // namespace quorvanta::support
