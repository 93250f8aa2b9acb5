#pragma once
// A copy of everything in a test's directory, kept inside that directory and
// put back in place: the next run then finds the same files at the same
// absolute paths (an origin's URL, linked worktrees and the program's settings
// name them), without building the state again with dozens of Git runs.

#include <filesystem>
#include <set>
#include <string>

namespace quorvanta::testing::faults {

class KeptCopy {
 public:
  // Copies the entries of `root` into `root`/`name`, leaving out `left_alone`;
  // the copy and those entries are neither kept nor removed by `restore`.
  KeptCopy(std::filesystem::path root, std::string name, std::set<std::string> left_alone = {});

  // Removes every other entry of the root and copies the kept ones back.
  void restore() const;

 private:
  std::filesystem::path root_;
  std::filesystem::path copy_;
  std::set<std::string> left_alone_;
};

}  // namespace quorvanta::testing::faults
