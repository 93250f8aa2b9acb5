#include "support/skip_policy.hpp"

#include "support/own_process.hpp"

#include <algorithm>
#include <array>
#include <iostream>
#include <string>

namespace quorvanta::testing {
namespace {

// What a CI machine may lack. A reason is accepted only here, with why.
constexpr std::array<std::string_view, 1> kAcceptedReasons = {
    // Creation times come from the file system the build sits on; tmpfs and
    // some overlay file systems report none.
    "the file system reports no creation times",
};

std::string skip_reason(const ::testing::TestResult& result) {
  for (int index = 0; index < result.total_part_count(); ++index) {
    const auto& part = result.GetTestPartResult(index);
    if (part.skipped()) return part.message();
  }
  return {};
}

}  // namespace

bool skip_reason_accepted_in_ci(std::string_view reason, bool shares_its_process) {
  // A process other tests ran in first cannot give such a test the fresh
  // process it needs; CTest's own entry for the test runs it.
  if (shares_its_process && reason.starts_with(kNeedsItsOwnProcess)) return true;
  return std::ranges::any_of(kAcceptedReasons,
                             [reason](std::string_view accepted) { return reason == accepted; });
}

void SkipPolicy::OnTestStart(const ::testing::TestInfo&) { ++tests_started_; }

void SkipPolicy::OnTestEnd(const ::testing::TestInfo& test) {
  const auto* result = test.result();
  if (result == nullptr || !result->Skipped()) return;
  const auto reason = skip_reason(*result);
  const std::string name = std::string(test.test_suite_name()) + "." + test.name();
  if (ci_ && !skip_reason_accepted_in_ci(reason, tests_started_ > 1)) {
    violated_ = true;
    std::cout << "[  FAILED  ] " << name << " was skipped under CI=true for a reason a CI run "
              << "can meet: " << (reason.empty() ? "(no reason given)" : reason) << std::endl;
    return;
  }
  std::cout << kAllowedSkipMarker << ' ' << name << ": " << reason << std::endl;
}

}  // namespace quorvanta::testing
