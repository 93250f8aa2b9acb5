#pragma once
// Commits named by their full ids, resolved in this process through libgit2
// instead of a Git run: the id the name peels to and its parents' ids. Only a
// full lower-case id is read here (every other name is Git's to interpret),
// and only where the recorded parents are the ones Git sees: no shallow,
// grafted or replaced history, SHA-1 objects. Anything else, a missing
// object included, is refused and the command line resolves the name.

#include <expected>
#include <filesystem>
#include <string_view>
#include <utility>

#include "commit_details/git.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::commit_details::library {

using repository::RepositoryError;

std::expected<git::ResolvedCommit, RepositoryError> resolve_commit_with_parents(
    const std::filesystem::path& repository, std::string_view full_id);

// Both commits' ids, base first.
std::expected<std::pair<std::string, std::string>, RepositoryError> resolve_two_commits(
    const std::filesystem::path& repository, std::string_view base, std::string_view target);

}  // namespace quorvanta::commit_details::library
