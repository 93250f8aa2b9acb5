#include "shell/main_thread.hpp"

#include <glib.h>

#include <memory>

namespace quorvanta::shell {
namespace {

using Task = std::function<void()>;

struct SourceUnref {
  void operator()(GSource* source) const { g_source_unref(source); }
};

gboolean run_task(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void release_task(gpointer data) { std::unique_ptr<Task>(static_cast<Task*>(data)); }

void queue(GSource* created, gint priority, Task task) {
  std::unique_ptr<GSource, SourceUnref> source(created);
  auto boxed = std::make_unique<Task>(std::move(task));
  g_source_set_priority(source.get(), priority);
  g_source_set_callback(source.get(), run_task, boxed.release(), release_task);
  g_source_attach(source.get(), g_main_context_default());
}

}  // namespace

void run_on_main_thread(std::function<void()> task) {
  // The event loop holds the default context while it runs, so this tells the
  // main thread. Other threads always queue the task, even when the loop has
  // ended, so a task never runs off the main thread.
  if (g_main_context_is_owner(g_main_context_default())) {
    task();
    return;
  }
  queue(g_idle_source_new(), G_PRIORITY_DEFAULT, std::move(task));
}

void run_when_idle(std::function<void()> task) {
  queue(g_idle_source_new(), G_PRIORITY_DEFAULT_IDLE, std::move(task));
}

}  // namespace quorvanta::shell
