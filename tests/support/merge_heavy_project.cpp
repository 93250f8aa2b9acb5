#include "support/merge_heavy_project.hpp"

#include "support/build_paths.hpp"
#include "support/process.hpp"

namespace quorvanta::testing {

std::expected<void, std::string> build_merge_heavy_project(const std::filesystem::path& directory,
                                                           int commits) {
  support::ProcessSpec build;
  build.program = (bench_fixtures_directory() / "merge_heavy.sh").string();
  build.arg(directory.string()).arg(std::to_string(commits));
  const auto built = support::run_process(build, {});
  if (!built) return std::unexpected(built.error());
  if (!built->status.success()) return std::unexpected(built->stderr_bytes);
  return {};
}

}  // namespace quorvanta::testing
