/*
 * Guards the reads of commits, comparisons, file patches and blame with one sequence: check the
 * arguments, resolve the repository's root, then call the matching `_in_repository` function with
 * that root. The first step that fails returns its error at once and the later ones do not run.
 * Nothing is kept between calls, and a generation given as an argument is handed on unchanged.
 */
#include "commit_details/queries.hpp"

#include <initializer_list>

#include "commit_details/git.hpp"
#include "repository/inspection.hpp"

namespace quorvanta::commit_details {
namespace {

// Refused names never reach Git, nor the repository inspection before it.
std::expected<void, RepositoryError> check_names(std::initializer_list<std::string_view> names) {
  // Names are checked in the order given and the first refusal is returned, so with a bad base and
  // a bad target the error is about the base.
  for (const auto name : names) {
    if (auto valid = git::check_revision_name(name); !valid) return valid;
  }
  return {};
}

// The file (and its former path) a patch is asked for.
std::expected<void, RepositoryError> check_paths(const patch::FilePatchRequest& request) {
  if (auto valid = git::check_file_path(request.file_path); !valid) return valid;
  // The former path is checked only when the request has one; its result is then the answer for
  // both, as the current path has already passed.
  if (request.old_path) return git::check_file_path(*request.old_path);
  return {};
}

// The repository's root, in which every later Git run works.
std::expected<std::filesystem::path, RepositoryError> opened(const std::filesystem::path& path) {
  return repository::repository_root(path);
}

}  // namespace

std::expected<CommitDetailsPayload, RepositoryError> query_commit_details(
    const std::filesystem::path& path, std::string_view commit,
    const std::optional<std::string>& parent, std::uint64_t generation) {
  // The helper's error is wrapped again because its success type is void while this function
  // returns a payload.
  if (auto valid = check_names({commit}); !valid) return std::unexpected(valid.error());
  auto repository = opened(path);
  if (!repository) return std::unexpected(repository.error());
  return query_commit_details_in_repository(*repository, commit, parent, generation);
}

std::expected<CommitDetailsPayload, RepositoryError> query_compare_diff_details(
    const std::filesystem::path& path, std::string_view base, std::string_view target,
    std::uint64_t generation) {
  // Both ends of the comparison are revision names and have to pass before the repository is
  // looked up.
  if (auto valid = check_names({base, target}); !valid) return std::unexpected(valid.error());
  auto repository = opened(path);
  if (!repository) return std::unexpected(repository.error());
  return query_compare_diff_details_in_repository(*repository, base, target, generation);
}

namespace patch {

std::expected<CommitFilePatchPayload, RepositoryError> query_commit_file_patch(
    const std::filesystem::path& path, std::string_view commit,
    const std::optional<std::string>& parent, const FilePatchRequest& request) {
  if (auto valid = check_names({commit}); !valid) return std::unexpected(valid.error());
  // Names come before paths, so a request wrong in both reports the name. Keep both checks above
  // `opened`, or a refused path would first cost an inspection of the repository.
  if (auto valid = check_paths(request); !valid) return std::unexpected(valid.error());
  auto repository = opened(path);
  if (!repository) return std::unexpected(repository.error());
  return query_commit_file_patch_in_repository(*repository, commit, parent, request);
}

std::expected<CommitFilePatchPayload, RepositoryError> query_compare_file_patch(
    const std::filesystem::path& path, std::string_view base, std::string_view target,
    const FilePatchRequest& request) {
  if (auto valid = check_names({base, target}); !valid) return std::unexpected(valid.error());
  // The same path check as for a commit's patch: the request type is shared, and only the
  // revisions differ.
  if (auto valid = check_paths(request); !valid) return std::unexpected(valid.error());
  auto repository = opened(path);
  if (!repository) return std::unexpected(repository.error());
  return query_compare_file_patch_in_repository(*repository, base, target, request);
}

std::expected<LineBlamePayload, RepositoryError> query_line_blame(
    const std::filesystem::path& path, std::string_view revision, std::string_view file_path,
    std::uint64_t start_line, std::uint64_t end_line, std::uint64_t generation) {
  // The range goes first, so a request with a bad range and a bad revision reports the range.
  if (auto valid = check_blame_range(start_line, end_line); !valid) {
    return std::unexpected(valid.error());
  }
  if (auto valid = check_names({revision}); !valid) return std::unexpected(valid.error());
  // Blame takes a single path without a former one, so it calls the path check directly instead of
  // going through check_paths.
  if (auto valid = git::check_file_path(file_path); !valid) return std::unexpected(valid.error());
  auto repository = opened(path);
  if (!repository) return std::unexpected(repository.error());
  // The line bounds are passed on as they were checked, together with the root and not the path
  // the caller gave.
  return query_line_blame_in_repository(*repository, revision, file_path, start_line, end_line,
                                        generation);
}

}  // namespace patch
}  // namespace quorvanta::commit_details
