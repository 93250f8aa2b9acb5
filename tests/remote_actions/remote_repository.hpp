#pragma once
// A repository for remote-action tests: "main" with one commit, a bare
// repository on a local path as "origin" that main tracks, and a second
// clone of origin that publishes commits the way a colleague would.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "branch_actions/branch_repository.hpp"
#include "git_operation_log/git_operation_log.hpp"
#include "support/git_output.hpp"
#include "support/stand_in.hpp"

namespace quorvanta::testing {

class RemoteRepository : public BranchRepository {
 public:
  RemoteRepository() {
    first = commit("first", {{"a.txt", "1\n"}});
    origin = add_origin();
    git({"fetch", "-q", "origin"});
    git({"branch", "-q", "--set-upstream-to=origin/main", "main"});
    other = root().path() / "other";
    git({"clone", "-q", "-b", "main", origin.string(), other.string()});
  }

  // A commit made in the other clone and pushed to origin's `branch`.
  std::string publish(const std::string& message, const std::string& branch = "main") {
    write_file(other / "published.txt", message + "\n");
    git_in(other, {"add", "published.txt"});
    git_in(other, {"commit", "-q", "-m", message});
    git_in(other, {"push", "-q", "origin", "HEAD:refs/heads/" + branch});
    return trimmed(git_in(other, {"rev-parse", "HEAD"}));
  }

  // The command's answer; a refusal fails the test.
  Json ok(std::string_view name, Json arguments = Json::object()) {
    auto answer = call(name, std::move(arguments));
    if (!answer) ADD_FAILURE() << name << ": " << answer.error();
    return answer ? *answer : Json();
  }

  // The refusal text; an answer fails the test.
  std::string refused(std::string_view name, Json arguments = Json::object()) {
    auto answer = call(name, std::move(arguments));
    if (answer) ADD_FAILURE() << name << " answered " << answer->dump();
    return answer ? std::string() : answer.error();
  }

  // The Git commands of the operation log, oldest first, as the console shows them.
  std::vector<std::string> logged(const std::filesystem::path& where) const {
    std::vector<std::string> commands;
    for (const auto& entry : git_operation_log::query(where)) commands.push_back(entry.command);
    return commands;
  }
  std::vector<std::string> logged() const { return logged(path()); }

  std::string stash_list() const { return git({"stash", "list", "--format=%H %gs"}); }

  std::string first;
  std::filesystem::path origin;
  std::filesystem::path other;
};

}  // namespace quorvanta::testing
