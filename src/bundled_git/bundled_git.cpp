#include "bundled_git/bundled_git.hpp"

#include <mutex>

#include "app_diagnostics/app_diagnostics.hpp"
#include "process_environment/discovery_cache.hpp"

namespace quorvanta::bundled_git {
namespace {

// Set once by initialize, changed afterwards only by put_back; never destroyed, so a
// Git run still starting while the process ends finds it.
struct Chosen {
  std::mutex lock;
  std::optional<Selection> selection;  // guarded by `lock`
};

Chosen& chosen() {
  static auto* const lasting = new Chosen();
  return *lasting;
}

}  // namespace

void initialize(const std::filesystem::path& resource_dir, std::string_view manifest) {
  const char* override_directory = std::getenv("QUORVANTA_BUNDLED_GIT_DIR");
  const auto directory = override_directory != nullptr ? std::filesystem::path(override_directory)
                                                       : resource_dir / "bundled-git";
  auto outcome = Bundle::load(directory, manifest);
  app_diagnostics::log("bundled_git", outcome ? "target=linux-x64 available=true"
                                              : "target=linux-x64 available=false");
  {
    auto& bundle = chosen();
    std::lock_guard lock(bundle.lock);
    if (!bundle.selection) bundle.selection = std::move(outcome);
  }
  discovery_cache::advance();
}

std::optional<Selection> selected() {
  auto& bundle = chosen();
  std::lock_guard lock(bundle.lock);
  return bundle.selection;
}

void put_back(std::optional<Selection> selection) {
  {
    auto& bundle = chosen();
    std::lock_guard lock(bundle.lock);
    bundle.selection = std::move(selection);
  }
  discovery_cache::advance();
}

}  // namespace quorvanta::bundled_git
