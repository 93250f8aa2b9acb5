#pragma once
// What a test may change in the process and must put back: environment
// variables, the current directory, the file mode mask, the tool
// configuration, the portable Git, the Git operation log's file, the
// diagnostics switches, the slow-run switch and the status format fallback.
// The check in tests/main.cpp takes it before each test and fails the test
// after which it differs, so a test that leaves a choice behind fails itself
// rather than a later one.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quorvanta::testing {

struct ProcessState {
  std::map<std::string, std::string> values;  // what -> its description
};

ProcessState capture_process_state();

// One line per thing that differs: what, before and after.
std::vector<std::string> process_state_differences(const ProcessState& before,
                                                   const ProcessState& after);

class ProcessStateCheck : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& test) override;
  void OnTestEnd(const ::testing::TestInfo& test) override;

 private:
  ProcessState before_;
};

}  // namespace quorvanta::testing
