#pragma once
// Committing what is staged, or amending the commit at HEAD.

#include <cstdint>
#include <filesystem>
#include <expected>
#include <string>

#include "repository/repository_error.hpp"
#include "support/json.hpp"

namespace quorvanta::working_tree {

struct CommitWorkingTreePayload {
  std::uint32_t contract_version = 1;
  std::string commit;  // HEAD after the commit
  std::string output;  // what `git commit` printed
};

void to_json(Json& json, const CommitWorkingTreePayload& payload);

struct CommitOptions {
  bool amend = false;
  bool sign = false;
  bool skip_hooks = false;
};

std::expected<CommitWorkingTreePayload, repository::RepositoryError> commit_working_tree(
    const std::string& path, const std::string& title, const std::string& description,
    const CommitOptions& options);

// Hooks installed by the pre-commit framework name the Python they were
// installed with; refuses with guidance when that interpreter is gone and the
// framework is not on PATH either.
std::expected<void, repository::RepositoryError> validate_pre_commit_hook_environment(
    const std::filesystem::path& repository, bool skip_hooks);

}  // namespace quorvanta::working_tree
