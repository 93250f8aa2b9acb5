#pragma once
// Stand-in programs for tests: small shell scripts written where a test
// points the code under test.

#include <filesystem>
#include <string_view>

namespace quorvanta::testing {

// Writes `#!/bin/sh` and the body to `path` (parents created) and makes it executable.
void write_script(const std::filesystem::path& path, std::string_view body);

}  // namespace quorvanta::testing
