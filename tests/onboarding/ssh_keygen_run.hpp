#pragma once
// Runs ssh-keygen for the SSH tests, which make and list their keys with it.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/process.hpp"

namespace quorvanta::testing {

// Runs ssh-keygen with the arguments; answers its standard output.
inline std::string keygen(std::vector<std::string> arguments) {
  support::ProcessSpec spec;
  spec.program = "ssh-keygen";
  spec.arguments = std::move(arguments);
  auto output = support::run_process(spec);
  EXPECT_TRUE(output && output->status.success())
      << (output ? output->stderr_bytes : output.error());
  return output ? output->stdout_bytes : "";
}

}  // namespace quorvanta::testing
