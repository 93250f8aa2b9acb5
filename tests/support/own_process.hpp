#pragma once
// Some tests check what the first set-up of a process decides (where the
// diagnostics log goes, where request identifiers start) and cannot choose
// it again once an earlier test in the same process did. Such a test looks
// at that process-wide state itself and skips, with this reason, only when
// an earlier test already set it; CTest runs every test in a process of its
// own, where it always runs. The skip policy accepts the reason only from a
// test that did not run first in its process (support/skip_policy.hpp).

#include <string_view>

namespace quorvanta::testing {

inline constexpr std::string_view kNeedsItsOwnProcess = "needs a process of its own";

}  // namespace quorvanta::testing
