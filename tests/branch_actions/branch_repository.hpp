#pragma once
// A repository for branch-action tests: the commands reached as the window
// reaches them, a bare repository on a local path as "origin", and linked
// worktrees next to the repository.

#include <filesystem>
#include <string>

#include "working_tree/working_tree_repository.hpp"

namespace quorvanta::testing {

class BranchRepository : public WorkingTreeRepository {
 public:
  // Makes <root>/origin.git, adds it as "origin" and pushes main to it.
  std::filesystem::path add_origin() {
    const auto origin = root().path() / "origin.git";
    git({"init", "-q", "--bare", origin.string()});
    git({"remote", "add", "origin", origin.string()});
    git({"push", "-q", "origin", "main"});
    return origin;
  }

  // A linked worktree <root>/<name> with `branch` checked out there.
  std::filesystem::path add_worktree(const std::string& name, const std::string& branch) {
    const auto where = root().path() / name;
    git({"worktree", "add", "-q", where.string(), branch});
    return where;
  }

  // Git run in another directory with the fixture's settings.
  std::string git_in(const std::filesystem::path& directory,
                     std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"-C", directory.string()});
    return git(arguments);
  }
};

}  // namespace quorvanta::testing
