// A skip for a need of a process of its own is accepted under CI only from a
// test that shared its process with earlier ones; in a fresh process such a
// test has what it needs and skipping there hides it.

#include <gtest/gtest.h>

#include <string>

#include "support/own_process.hpp"
#include "support/skip_policy.hpp"

namespace quorvanta::testing {
namespace {

TEST(SkipPolicyReasons, ANeedForAProcessOfItsOwnCountsOnlyAfterOtherTests) {
  const std::string own = std::string(kNeedsItsOwnProcess) + ": an earlier test chose it";
  EXPECT_TRUE(skip_reason_accepted_in_ci(own, true));
  EXPECT_FALSE(skip_reason_accepted_in_ci(own, false));
  // A reason a CI machine cannot meet counts wherever the test runs.
  EXPECT_TRUE(skip_reason_accepted_in_ci("the file system reports no creation times", false));
  EXPECT_FALSE(skip_reason_accepted_in_ci("not installed", true));
}

}  // namespace
}  // namespace quorvanta::testing
