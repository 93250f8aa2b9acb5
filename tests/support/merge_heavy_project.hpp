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

// The project of `commits` commits built once in the build tree's fixture
// cache, in a folder named by the count and the generator's sources, and
// shared by every test that only reads it (test processes running at once
// wait for the one building it). Its path, or the script's error text.
std::expected<std::filesystem::path, std::string> shared_merge_heavy_project(int commits);

}  // namespace quorvanta::testing
