#pragma once
// A Git repository in a fresh temporary directory, for tests: fixed author,
// committer and dates so ids are stable; HOME and XDG_CONFIG_HOME pointed into
// the temporary directory while it lives.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/temp_directory.hpp"

namespace quorvanta::testing {

class LocalGitFixture {
 public:
  // `git init` of <temp>/repo on the branch "main"; `bare` makes a bare one.
  explicit LocalGitFixture(bool bare = false);
  ~LocalGitFixture();
  LocalGitFixture(const LocalGitFixture&) = delete;
  LocalGitFixture& operator=(const LocalGitFixture&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return repository_; }
  [[nodiscard]] const TempDirectory& root() const { return root_; }

  // Runs git in the repository; a failed run throws. Answers standard output.
  std::string git(const std::vector<std::string>& arguments) const;

  std::string commit(std::string_view message,
                     const std::vector<std::pair<std::string, std::string>>& files);

 private:
  TempDirectory root_;
  std::filesystem::path repository_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_environment_;
};

}  // namespace quorvanta::testing
