#include "history/unindexed_reach.hpp"

#include <algorithm>

namespace quorvanta::history {

void UnindexedReach::note(std::string_view commit, std::string_view path) {
  if (!folders_) return;
  // Every folder above an indexed one is indexed too: the path's own folder
  // tells for all of them.
  const auto slash = path.rfind('/');
  const auto folder = slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
  if (std::ranges::binary_search(*folders_, folder, std::less<>{})) return;
  std::lock_guard lock(mutex_);
  commits_.emplace(commit);
}

CountedPath UnindexedReach::observer() {
  return [this](std::string_view commit, std::string_view path) { note(commit, path); };
}

bool UnindexedReach::reaches(std::string_view commit) const {
  std::lock_guard lock(mutex_);
  return commits_.contains(std::string(commit));
}

}  // namespace quorvanta::history
