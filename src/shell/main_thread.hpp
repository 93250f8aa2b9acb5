#pragma once
// Moving work onto the thread that runs the window's event loop.

#include <functional>

namespace quorvanta::shell {

// Runs the task on the main thread: at once when called from the running
// event loop, otherwise at the loop's next turn (never, once the loop has
// ended). Safe from any thread.
void run_on_main_thread(std::function<void()> task);

// Runs the task on the main thread once the event loop is idle, never before
// returning. Safe from any thread.
void run_when_idle(std::function<void()> task);

}  // namespace quorvanta::shell
