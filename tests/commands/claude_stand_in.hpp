#pragma once
// A stand-in `claude` for the agent tooling tests: a shell script in a private
// bin directory that is first on PATH (SHELL is a silent script, so the
// augmented PATH is that PATH), with HOME a private directory. Each run
// records its arguments and working directory before it runs the test's body.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process_environment/discovery_cache.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"

namespace quorvanta::testing {

class ClaudeStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(bin());
    std::filesystem::create_directories(dir / "calls");
    write_script(dir / "login-shell", "exit 0\n");
    environment.set("HOME", home().string())
        .set("SHELL", (dir / "login-shell").string())
        .set("PATH", bin().string() + ":/usr/bin:/bin")
        .unset("CLAUDE_CONFIG_DIR");
    discovery_cache::advance();
  }

  std::filesystem::path home() const { return dir / "home"; }
  std::filesystem::path bin() const { return dir / "bin"; }
  std::filesystem::path claude() const { return bin() / "claude"; }

  // Writes bin/claude: it records its run, then runs `body`.
  void install_claude(const std::string& body) const {
    write_script(claude(), "n=$(ls '" + (dir / "calls").string() + "' | wc -l)\n" +
                               "{ pwd; printf '%s\\n' \"$@\"; } > '" + (dir / "calls").string() +
                               "/call.'$n\n" + body);
  }

  // Each run's working directory followed by its arguments, in order.
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> runs;
    for (std::size_t n = 0;; ++n) {
      std::ifstream file(dir / "calls" / ("call." + std::to_string(n)));
      if (!file) return runs;
      std::vector<std::string> lines;
      for (std::string line; std::getline(file, line);) lines.push_back(line);
      runs.push_back(std::move(lines));
    }
  }

  TempDirectory dir;
  ScopedEnvironment environment;
  TestApp app;
};

}  // namespace quorvanta::testing
