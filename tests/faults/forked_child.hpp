#pragma once
// Runs test code in a child process forked from the (single-threaded) test
// process, so the child can be killed at any moment without taking the test
// with it. Once the child has ended, every process it left behind (a Git run
// still going when it was killed) is waited for too, so nothing changes the
// repository after the caller looks at it.

#include <functional>

namespace quorvanta::testing::faults {

struct ChildEnd {
  bool killed = false;  // ended by SIGKILL
  int exit_code = -1;   // when it exited normally
  int signal = 0;       // when a signal ended it
};

// `body` runs in the child, which then exits with 0 (or 3 when the body
// throws). The caller must start no threads of its own: fork copies only the
// caller's. The process's own background writers are ended before the fork.
ChildEnd run_in_child(const std::function<void()>& body);

}  // namespace quorvanta::testing::faults
