/*
 * Implements the fixture shared by the stash tests. Commands go through call(), which fills in the
 * repository path; answer() and error() build on it and turn the unwanted outcome into a test
 * failure. The constructor must point the operation log at the temporary directory before any
 * command runs, since logged() and logged_outcomes() read from that log.
 */
#include "stash_actions/stash_repository.hpp"

#include <gtest/gtest.h>

#include "git_operation_log/git_operation_log.hpp"

namespace quorvanta::testing {

StashRepository::StashRepository() {
  if (auto configured = git_operation_log::configure(config_ / "git-operation-log.json");
      !configured) {
    ADD_FAILURE() << configured.error();
  }
}

commands::Answer StashRepository::call(std::string_view name, Json arguments) {
  // Replaces any path the caller passed, so these helpers can only reach this repository.
  arguments["path"] = path().string();
  return app_.call(name, std::move(arguments));
}

Json StashRepository::answer(std::string_view name, Json arguments) {
  auto result = call(name, std::move(arguments));
  if (!result) {
    ADD_FAILURE() << name << " failed: " << result.error();
    // ADD_FAILURE does not stop the test, so a null value is returned and the caller carries on
    // with it.
    return Json();
  }
  return *result;
}

std::string StashRepository::error(std::string_view name, Json arguments) {
  auto result = call(name, std::move(arguments));
  if (result) {
    ADD_FAILURE() << name << " succeeded: " << result->dump();
    return {};
  }
  return result.error();
}

std::vector<std::string> StashRepository::logged() const {
  std::vector<std::string> commands;
  for (const auto& entry : git_operation_log::query(path())) commands.push_back(entry.command);
  return commands;
}

std::vector<bool> StashRepository::logged_outcomes() const {
  std::vector<bool> outcomes;
  for (const auto& entry : git_operation_log::query(path())) outcomes.push_back(entry.succeeded);
  return outcomes;
}

std::string StashRepository::stash(const std::string& file, const std::string& content,
                                   const std::string& message) {
  write_file(path() / file, content);
  git({"stash", "push", "-q", "--include-untracked", "-m", message});
  // The full name is used because plain "stash" becomes ambiguous once a branch is called that, as
  // one list test does.
  return id("refs/stash");
}

Json StashRepository::stash_arguments(int index) const {
  const auto reference = "stash@{" + std::to_string(index) + "}";
  // The commit is looked up now, so the arguments go stale as soon as another stash shifts the
  // indexes.
  return {{"reference", reference}, {"expectedCommit", id(reference)}};
}

}  // namespace quorvanta::testing
