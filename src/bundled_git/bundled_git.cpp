#include "bundled_git/bundled_git.hpp"

#include <mutex>

#include "app_diagnostics/app_diagnostics.hpp"
#include "process_environment/discovery_cache.hpp"

namespace quorvanta::bundled_git {
namespace {

// BUNDLE: set once by initialize, never changed afterwards.
std::mutex BUNDLE_LOCK;
std::optional<Selection> BUNDLE;  // guarded by BUNDLE_LOCK

}  // namespace

void initialize(const std::filesystem::path& resource_dir, std::string_view manifest) {
  const char* override_directory = std::getenv("QUORVANTA_BUNDLED_GIT_DIR");
  const auto directory = override_directory != nullptr ? std::filesystem::path(override_directory)
                                                       : resource_dir / "bundled-git";
  auto outcome = Bundle::load(directory, manifest);
  app_diagnostics::log("bundled_git", outcome ? "target=linux-x64 available=true"
                                              : "target=linux-x64 available=false");
  {
    std::lock_guard lock(BUNDLE_LOCK);
    if (!BUNDLE) BUNDLE = std::move(outcome);
  }
  discovery_cache::advance();
}

std::optional<Selection> selected() {
  std::lock_guard lock(BUNDLE_LOCK);
  return BUNDLE;
}

}  // namespace quorvanta::bundled_git
