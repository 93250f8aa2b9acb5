#pragma once
// Stand-in programs for the desktop tests: scripts in a temporary directory
// put first on PATH, which record the arguments of every start.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::testing {

class RecordingPrograms {
 public:
  // PATH becomes the stand-in directory followed by the system directories.
  RecordingPrograms();

  // Writes an executable script `name` that records its arguments.
  void install(std::string_view name);
  [[nodiscard]] std::filesystem::path bin() const { return directory_ / "bin"; }

  // The arguments of each start so far, in no particular order.
  [[nodiscard]] std::vector<std::vector<std::string>> calls() const;

  // Waits (a few seconds at most) until `count` starts have been recorded,
  // then returns all the calls recorded so far.
  [[nodiscard]] std::vector<std::vector<std::string>> wait_for_calls(std::size_t count) const;

 private:
  TempDirectory directory_;
  ScopedEnvironment environment_;
};

}  // namespace quorvanta::testing
