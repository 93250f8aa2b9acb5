#include "git_command/paused_repositories.hpp"

#include <deque>
#include <mutex>
#include <unordered_map>

#include "app_diagnostics/app_diagnostics.hpp"
#include "git_command/automatic_settings.hpp"
#include "git_command/repository_key.hpp"

namespace quorvanta::git_command {
namespace {

// Far more repositories than a user keeps open; the oldest pause goes first.
constexpr std::size_t kKeptPauses = 256;
constexpr std::size_t kKeptPauseBytes = 1U << 20U;

// One key for each spelling of a repository's path that names it alike.
class Pauses {
 public:
  bool pause(std::string key, std::string reason) {
    std::scoped_lock lock(mutex_);
    if (reasons_.contains(key)) return false;
    bytes_ += key.size() + reason.size();
    order_.push_back(key);
    reasons_.emplace(std::move(key), std::move(reason));
    while (!order_.empty() && (order_.size() > kKeptPauses || bytes_ > kKeptPauseBytes)) {
      forget(order_.front());
    }
    return true;
  }

  std::optional<std::string> reason(const std::string& key) const {
    std::scoped_lock lock(mutex_);
    const auto found = reasons_.find(key);
    if (found == reasons_.end()) return std::nullopt;
    return found->second;
  }

  bool resume(const std::string& key) {
    std::scoped_lock lock(mutex_);
    return forget(key);
  }

 private:
  bool forget(std::string key) {
    const auto found = reasons_.find(key);
    if (found == reasons_.end()) return false;
    bytes_ -= found->first.size() + found->second.size();
    reasons_.erase(found);
    std::erase(order_, key);
    return true;
  }

  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::string> reasons_;
  std::deque<std::string> order_;
  std::size_t bytes_ = 0;
};

Pauses& pauses() {
  static Pauses kept;
  return kept;
}

}  // namespace

void pause_repository(const std::filesystem::path& repository, std::string reason) {
  auto key = repository_key(repository);
  if (pauses().pause(key, reason)) {
    app_diagnostics::log("repository_paused", "repository=" + key + " reason=" + reason);
  }
}

std::optional<std::string> repository_pause(const std::filesystem::path& repository) {
  return pauses().reason(repository_key(repository));
}

bool resume_repository(const std::filesystem::path& repository) {
  const bool paused = pauses().resume(repository_key(repository));
  // A configuration listing that did not answer in time is asked again too.
  const bool listing_stopped = forget_timed_out_configuration(repository);
  return paused || listing_stopped;
}

}  // namespace quorvanta::git_command
