#pragma once
// Stand-in programs for the desktop tests: scripts in a temporary directory
// put first on PATH, which record the arguments of every start.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_directory.hpp"

namespace quorvanta::testing {

// Sets PATH for the life of the object and puts the old value back after.
class ScopedPath {
 public:
  explicit ScopedPath(const std::optional<std::string>& value);
  ~ScopedPath();
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

 private:
  std::optional<std::string> saved_;
};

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
  ScopedPath path_;
};

}  // namespace quorvanta::testing
