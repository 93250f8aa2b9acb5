#pragma once
// A minimal portable Git distribution for tests: the system's git as
// bin/git, the required directories and files (empty where their content does
// not matter), and quorvanta-bundle.json pinning `digest`.

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvanta::testing {

// A digest and a pin manifest that pins it, for bundled_git::initialize and
// Bundle::load in tests.
inline constexpr std::string_view kFixtureDigest =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
std::string fixture_manifest(std::string_view digest = kFixtureDigest);

void write_fixture_bundle(const std::filesystem::path& root,
                          std::string_view digest = kFixtureDigest);

}  // namespace quorvanta::testing
