/*
 * Turns termination signals into calls of one callback on the GLib main loop. The sources hold a
 * bare pointer to this object, so the destructor has to remove them.
 */
#include "shell/end_signals.hpp"

#include <glib-unix.h>

#include <csignal>
#include <utility>

namespace quorvanta::shell {

EndSignals::EndSignals(std::function<void()> end) : end_(std::move(end)) {
  terminate_source_ = g_unix_signal_add(SIGTERM, on_signal, this);
  interrupt_source_ = g_unix_signal_add(SIGINT, on_signal, this);
}

EndSignals::~EndSignals() {
  if (terminate_source_ != 0) g_source_remove(terminate_source_);
  if (interrupt_source_ != 0) g_source_remove(interrupt_source_);
}

gboolean EndSignals::on_signal(gpointer self) {
  static_cast<EndSignals*>(self)->end_();
  // Keeping the source installed also keeps its id valid for the destructor.
  return G_SOURCE_CONTINUE;
}

}  // namespace quorvanta::shell
