#pragma once
// Git for the code under test at a path of this test's own: a script that
// runs the machine's Git. What the program learns about a Git (the capability
// observations, the version check) is kept per executable for the life of the
// process, so a test that asserts something was not yet observed runs its own
// Git, and what other tests in the process observed does not count.

#include <filesystem>

#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::testing {

class OwnGit {
 public:
  OwnGit() {
    write_script(directory_ / "git", "exec /usr/bin/git \"$@\"\n");
    environment_.set("QUORVANTA_GIT", (directory_ / "git").string());
  }
  [[nodiscard]] std::filesystem::path path() const { return directory_ / "git"; }

 private:
  TempDirectory directory_;
  ScopedEnvironment environment_;
};

}  // namespace quorvanta::testing
