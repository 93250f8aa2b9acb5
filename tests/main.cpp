// The test binary's entry. Git started by the code under test may run this
// very binary as its SSH program (the SSH policy names the running
// executable), so roles are selected here as the application's entry does.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/roles.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  if (quorvanta::app::run_helper_role(arguments)) return 0;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
