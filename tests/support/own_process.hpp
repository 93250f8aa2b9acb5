#pragma once
// Some tests check what the first set-up of a process decides (where the
// diagnostics log goes, which portable Git is chosen) and leave that choice
// behind; they cannot share a process with other tests. CTest runs every test
// in a process of its own, and there they run. In the run of the whole binary
// in one process they skip, with a reason only that run accepts
// (support/skip_policy.hpp).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace quorvanta::testing {

inline constexpr std::string_view kNeedsItsOwnProcess = "needs a process of its own";

// Set by the CTest entries that run the whole binary in one process.
inline bool in_shared_process_run() {
  const char* value = std::getenv("QUORVANTA_SHARED_PROCESS_RUN");
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace quorvanta::testing

// Skips the test in the one-process run; a statement of the test's own body.
#define QUORVANTA_SKIP_IN_SHARED_PROCESS_RUN()                               \
  do {                                                                       \
    if (::quorvanta::testing::in_shared_process_run()) {                     \
      GTEST_SKIP() << ::quorvanta::testing::kNeedsItsOwnProcess;             \
    }                                                                        \
  } while (false)
