#pragma once
// The commits some of whose counted paths lie in a folder the index does not
// hold. Git reads a work tree's `.gitattributes` in such a folder as well
// (a folder left behind by `git rm --cached`, or one only history holds),
// and the count key covers only the index's folders (count_attributes.hpp):
// counts of these commits are not kept, so no such file can make them stale.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "history/cli_commits.hpp"

namespace quorvanta::history {

class UnindexedReach {
 public:
  // `indexed_folders`: sorted, "" for the top, as CountKey holds them; null
  // for a repository without a work tree, where no path reaches outside.
  explicit UnindexedReach(std::shared_ptr<const std::vector<std::string>> indexed_folders)
      : folders_(std::move(indexed_folders)) {}
  UnindexedReach(const UnindexedReach&) = delete;
  UnindexedReach& operator=(const UnindexedReach&) = delete;

  // Notes a path the counts of `commit` read. Safe from several threads.
  void note(std::string_view commit, std::string_view path);
  // Hands note() to the counters; valid while this lives.
  [[nodiscard]] CountedPath observer();

  [[nodiscard]] bool reaches(std::string_view commit) const;

 private:
  std::shared_ptr<const std::vector<std::string>> folders_;
  mutable std::mutex mutex_;
  std::unordered_set<std::string> commits_;
};

}  // namespace quorvanta::history
