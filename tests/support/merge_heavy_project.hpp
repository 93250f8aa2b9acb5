#pragma once
// The benchmarks' merge-heavy project (bench/fixtures/merge_heavy.sh) at a
// size a test can afford: merges touching hundreds of files among small
// commits, diverged upstreams and tags.

#include <expected>
#include <filesystem>
#include <string>

namespace quorvanta::testing {

// Builds a project of `commits` commits in `directory` (which must not exist
// yet); the script's error text when it fails.
std::expected<void, std::string> build_merge_heavy_project(const std::filesystem::path& directory,
                                                           int commits);

}  // namespace quorvanta::testing
