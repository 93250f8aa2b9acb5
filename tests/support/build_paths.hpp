#pragma once
// Where this build put the things the tests use. Only build_paths.cpp knows
// the build's own paths, so every other test object compiles the same in
// every checkout and a shared compiler cache serves them all.

#include <filesystem>

namespace quorvanta::testing {

// The application executable this build made.
std::filesystem::path application_executable();

// tests/data of the source tree.
std::filesystem::path test_data_directory();

// fuzz/corpus of the source tree: a folder of inputs per fuzz entry.
std::filesystem::path fuzz_corpus_directory();

// bench/fixtures of the source tree: the scripts that build benchmark repositories.
std::filesystem::path bench_fixtures_directory();

// Where large fixtures are built once per build tree and shared by the tests
// that only read them.
std::filesystem::path fixture_cache_directory();

}  // namespace quorvanta::testing
