#pragma once
// A skipped test is not a passed one. Under CI=true a test may skip only for
// a reason the CI machine cannot meet (an accepted reason below); any other
// skip fails the run. Every allowed skip prints one line with its reason,
// which CTest reads to report the test as skipped and the test script lists.

#include <gtest/gtest.h>

#include <string_view>

namespace quorvanta::testing {

// Printed before an allowed skip's "<suite>.<name>: <reason>".
inline constexpr std::string_view kAllowedSkipMarker = "SKIP-ALLOWED:";

// Whether a CI run accepts a skip with this reason; a test's need for a
// process of its own only when `shares_its_process` (other tests ran before
// it in this process).
bool skip_reason_accepted_in_ci(std::string_view reason, bool shares_its_process);

class SkipPolicy : public ::testing::EmptyTestEventListener {
 public:
  explicit SkipPolicy(bool ci) : ci_(ci) {}
  void OnTestStart(const ::testing::TestInfo& test) override;
  void OnTestEnd(const ::testing::TestInfo& test) override;
  // Whether a skip broke the policy; the process then exits with a failure.
  [[nodiscard]] bool violated() const { return violated_; }

 private:
  bool ci_;
  bool violated_ = false;
  int tests_started_ = 0;  // in this process, the running one included
};

}  // namespace quorvanta::testing
