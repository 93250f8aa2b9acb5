#pragma once
// A Git repository in a fresh temporary directory, for tests.
//
//   GitFixture repo;
//   repo.commit("first", {{"a.txt", "1\n"}});
//   repo.git({"branch", "topic"});
//
// Commits have a fixed author, committer and dates, so their ids are stable.
// HOME and XDG_CONFIG_HOME point into the temporary directory for as long as
// the fixture lives, so neither the fixture's Git nor the code under test
// reads the developer's own settings. GIT_CONFIG_GLOBAL (the same file as
// $HOME/.gitconfig) is given only to the fixture's own Git runs: exported to
// the whole test process it would turn library reads off, since those refuse
// to run while unknown GIT_ variables are set.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/process.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::testing {

class GitFixture {
 public:
  // `git init` of <temp>/repo on the branch "main".
  GitFixture();

  // The working tree.
  [[nodiscard]] const std::filesystem::path& path() const { return repository_; }
  // The temporary directory holding the repository and the home directory.
  [[nodiscard]] const TempDirectory& root() const { return root_; }

  // Runs git in the repository and answers its standard output; a failed run
  // fails the test by throwing.
  std::string git(const std::vector<std::string>& arguments) const;

  // Feeds `stream` to `git fast-import --quiet`; throws when it fails.
  void fast_import(const std::string& stream) const;

  // Writes the files (paths relative to the working tree), stages them and
  // commits; answers the new commit's id.
  std::string commit(std::string_view message,
                     const std::vector<std::pair<std::string, std::string>>& files);

  // Leaves "c.txt" unmerged (UU) after merging a branch "topic" that changed
  // it too; throws unless the merge stopped on exactly that conflict.
  void make_conflict();

 private:
  support::ProcessSpec git_command(const std::vector<std::string>& arguments) const;

  TempDirectory root_;
  ScopedEnvironment environment_;
  std::filesystem::path repository_;
};

}  // namespace quorvanta::testing
