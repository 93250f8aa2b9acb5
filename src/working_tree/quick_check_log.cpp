/*
 * Keeps repeated reasons for an abandoned quick check out of the diagnostics log by holding the
 * last reason written for each repository in one shared table. A give-up is logged when the table
 * takes its reason as new, and forgetting a repository makes its next give-up count as new again.
 * One mutex guards the table and its byte count; the log line is written after that lock is
 * released.
 */
#include "working_tree/quick_check_log.hpp"

#include <map>
#include <mutex>
#include <string>

#include "app_diagnostics/app_diagnostics.hpp"
#include "read_only_git/decline_reason.hpp"

namespace quorvanta::working_tree::status {
namespace {

// The last reason written, by repository; started over past this many
// repositories or bytes of paths and reasons.
constexpr std::size_t kRepositoriesKept = 64;
constexpr std::size_t kBytesKept = 64 * 1024;

class LastReasons {
 public:
  // True when `reason` is new for the repository (and now its last).
  bool replace(const std::string& repository, std::string_view reason) {
    std::scoped_lock lock(mutex_);
    const auto found = reasons_.find(repository);
    if (found != reasons_.end()) {
      if (found->second == reason) return false;
      bytes_ = bytes_ - found->second.size() + reason.size();
      found->second = reason;
      return true;
    }
    // After a clear every repository counts as new, so an old reason may be written once more. A
    // pair that alone exceeds the byte bound is still stored.
    if (reasons_.size() >= kRepositoriesKept || bytes_ + repository.size() + reason.size() > kBytesKept) {
      reasons_.clear();
      bytes_ = 0;
    }
    reasons_.emplace(repository, reason);
    bytes_ += repository.size() + reason.size();
    return true;
  }
  void forget(const std::string& repository) {
    std::scoped_lock lock(mutex_);
    if (const auto found = reasons_.find(repository); found != reasons_.end()) {
      bytes_ -= found->first.size() + found->second.size();
      reasons_.erase(found);
    }
  }

 private:
  std::mutex mutex_;
  std::size_t bytes_ = 0;
  std::map<std::string, std::string, std::less<>> reasons_;
};

LastReasons& last_reasons() {
  static LastReasons instance;
  return instance;
}

}  // namespace

void log_quick_check_give_up(const std::filesystem::path& opened, std::string_view reason) {
  if (!last_reasons().replace(opened.native(), reason)) return;
  app_diagnostics::log("status_quick_check",
                       "outcome=full_status" + read_only_git::decline_reason(reason));
}

void forget_quick_check_give_up(const std::filesystem::path& opened) {
  last_reasons().forget(opened.native());
}

}  // namespace quorvanta::working_tree::status
