/*
 * Lays out a directory that looks like a packaged Git, with the machine's own git inside, and
 * writes the JSON that names its digest. The manifest and the bundle agree only when both are
 * given the same digest.
 */
#include "support/fixture_bundle.hpp"

#include <cstdlib>
#include <stdexcept>

#include "support/process.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::testing {

std::string fixture_manifest(std::string_view digest) {
  return R"({"schemaVersion": 1, "targets": {"linux-x64": {"sha256": ")" + std::string(digest) +
         R"("}}})";
}

void write_fixture_bundle(const std::filesystem::path& root, std::string_view digest) {
  const char* path = std::getenv("PATH");
  const auto git = support::find_on_path("git", path ? path : "/usr/bin:/bin");
  if (!git) throw std::runtime_error("no git to copy into the fixture bundle");
  std::filesystem::create_directories(root / "bin");
  // copy_file throws when the target exists, so the root must not hold a bin/git already.
  std::filesystem::copy_file(*git, root / "bin/git");
  std::filesystem::create_directories(root / "share/git-core/templates");
  write_file(root / "libexec/git-core/git-remote-https", "");
  write_file(root / "etc/gitconfig", "");
  write_file(root / "ssl/cacert.pem", "");
  write_file(root / "quorvanta-bundle.json",
             R"({"schemaVersion": 1, "target": "linux-x64", "artifactSha256": ")" +
                 std::string(digest) + R"("})");
}

}  // namespace quorvanta::testing
