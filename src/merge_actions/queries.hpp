#pragma once
// The Git questions a merge plan and its execution ask: which commit a
// revision names, its subject, ancestry, whether a merge would conflict, the
// merged tree, the incoming commits and the dirty paths. Each runs
// `git -C <repository> ...` in the path of the opened repository's summary,
// keeps no state and fails with a RepositoryError. Blocking: they run Git.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "merge_actions/records.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::merge_actions {

using repository::RepositoryError;
template <typename T>
using Result = std::expected<T, RepositoryError>;

// The commit HEAD points to; Git's message when it points nowhere yet.
Result<std::string> head_commit(const std::filesystem::path& repository);

// The object id a full reference name points to; Git's message when none.
Result<std::string> reference_target(const std::filesystem::path& repository,
                                     std::string_view reference);

// `merge-base` of two commit ids; "the selected commits share no history"
// when they have no common ancestor.
Result<std::string> merge_base(const std::filesystem::path& repository, std::string_view left,
                               std::string_view right);

// The subject line of a commit (possibly empty).
Result<std::string> commit_subject(const std::filesystem::path& repository,
                                   std::string_view commit);

// Fails unless the Git in use can merge without a working tree
// (`merge-tree --write-tree`, Git 2.38), naming the needed and found versions.
Result<void> require_tree_merges();

// Whether merging `target` into HEAD would conflict. The probe is written to
// the Git operation log; a conflict shows there as a failed run.
Result<bool> merge_would_conflict(const std::filesystem::path& repository,
                                  std::string_view target);

// The tree of merging `incoming` into `receiving`, built without touching the
// working tree or the index. A conflict fails with Git's output. Logged.
Result<std::string> merge_tree(const std::filesystem::path& repository,
                               std::string_view receiving, std::string_view incoming);

// The commits reachable from `target` and not from `head`, oldest first;
// empty without running Git when the two ids are equal.
Result<std::vector<MergeCommitPreview>> merge_commits(const std::filesystem::path& repository,
                                                      std::string_view head,
                                                      std::string_view target);

// Lines "<id>\x1f<subject>" as `log --format=%H%x1f%s` prints them.
Result<std::vector<MergeCommitPreview>> parse_merge_commits(std::string_view output);

// Paths with changes in the working tree or the index, untracked files
// included, in Git's order; a rename or copy under its new path only.
Result<std::vector<std::string>> working_tree_paths(const std::filesystem::path& repository);

// `status --porcelain -z` records cut into their paths.
std::vector<std::string> parse_status_paths(std::string_view output);

}  // namespace quorvanta::merge_actions
