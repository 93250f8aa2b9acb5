#pragma once
// How often the window's page is restarted after its web process ended. A
// page that ends again and again (one that crashes as it starts) is not
// restarted in a tight loop: restarts are spaced, growing, and after a few
// within a minute the window shows a page that says the view stopped and
// offers to load it again.

#include <chrono>
#include <deque>
#include <variant>

namespace quorvanta::app {

class PageRestartPolicy {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kRestartsPerWindow = 3;
  static constexpr std::chrono::seconds kWindow{60};
  static constexpr std::chrono::milliseconds kFirstDelay{250};

  // Load the interface again after `delay`.
  struct Restart {
    std::chrono::milliseconds delay;
  };
  // Restarted too often: show the stopped page. `ends` counts the page's
  // ends within the window, this one included.
  struct Stop {
    int ends;
  };
  using Decision = std::variant<Restart, Stop>;

  // The page's process ended at `now`.
  Decision page_ended(Clock::time_point now);
  // The user asked for the view again from the stopped page: counting starts over.
  void load_again();
  [[nodiscard]] bool stopped() const { return stopped_; }

 private:
  std::deque<Clock::time_point> restarts_;
  bool stopped_ = false;
};

}  // namespace quorvanta::app
