#include "working_tree/quick_check_log.hpp"

#include <map>
#include <mutex>
#include <string>

#include "app_diagnostics/app_diagnostics.hpp"
#include "read_only_git/decline_reason.hpp"

namespace quorvanta::working_tree::status {
namespace {

// The last reason written, by repository; a few hundred bytes each, and
// started over past this many repositories.
constexpr std::size_t kRepositoriesKept = 64;

class LastReasons {
 public:
  // True when `reason` is new for the repository (and now its last).
  bool replace(const std::string& repository, std::string_view reason) {
    std::scoped_lock lock(mutex_);
    const auto found = reasons_.find(repository);
    if (found != reasons_.end()) {
      if (found->second == reason) return false;
      found->second = reason;
      return true;
    }
    if (reasons_.size() >= kRepositoriesKept) reasons_.clear();
    reasons_.emplace(repository, reason);
    return true;
  }
  void forget(const std::string& repository) {
    std::scoped_lock lock(mutex_);
    reasons_.erase(repository);
  }

 private:
  std::mutex mutex_;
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
