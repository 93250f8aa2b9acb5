#pragma once
// A commit's changed files (and its note) read in this process through
// libgit2. The reader answers only where its answer is sure to equal the
// command line's `diff --raw`/`--numstat` and `notes show`: no custom diff or
// notes configuration, no attributes anywhere, no shallow, grafted or
// replaced history, no type changes or submodules, and only exact renames and
// copies that cannot be matched more than one way. Anything else is refused
// and the command line answers.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commit_details/commit_changes.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::commit_details::library {

// The files sorted by path and the note when asked for; `commit` and
// `compared_parent` are full ids. An error means: ask the command line.
std::expected<CommitChanges, RepositoryError> collect(const std::filesystem::path& repository,
                                                      std::string_view commit,
                                                      const std::optional<std::string>& compared_parent,
                                                      bool include_notes);

RepositoryError error(std::string reason);
RepositoryError error(int library_code);

}  // namespace quorvanta::commit_details::library
