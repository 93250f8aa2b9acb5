#pragma once
// The application handle as the composition root owns it: the window layer
// and the tests create one. Going away, it first ends the background work
// that sends events through it or writes for it (commit-graph upkeep, the
// kept line counts' writer, the background event slot), so none of that
// work outlives it or runs while the process ends.

#include <future>

#include "app_events/app_handle.hpp"

namespace quorvanta::app {

class Application final : public app_events::AppHandle {
 public:
  using AppHandle::AppHandle;
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Prepares the Git command (the login shell's PATH, the version gate) on a
  // thread of its own, so that the first repository read does not wait for
  // a login shell. Going away waits for it.
  void prepare_git_in_background();
  // Waits until that preparation has ended (at once when none was started).
  void wait_until_git_prepared();

 private:
  std::future<void> git_prepared_;
};

}  // namespace quorvanta::app
