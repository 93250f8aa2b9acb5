#pragma once
// SIGTERM and SIGINT end the application the way closing its window does:
// the window is closed on the main loop, which stops the terminal and agent
// sessions and lets the process release its state before it exits. The
// handlers are the main loop's own (no async-signal work), and are removed
// when this object goes.

#include <glib.h>

#include <functional>

namespace quorvanta::shell {

class EndSignals {
 public:
  // `end` runs on the main loop for each signal received.
  explicit EndSignals(std::function<void()> end);
  ~EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

 private:
  static gboolean on_signal(gpointer self);

  std::function<void()> end_;
  guint terminate_source_ = 0;
  guint interrupt_source_ = 0;
};

}  // namespace quorvanta::shell
