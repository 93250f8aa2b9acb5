#include "commit_details/library_commit.hpp"

#include <algorithm>

#include "git_library/git_library.hpp"

namespace quorvanta::commit_details::library {
namespace {

namespace gl = git_library;
using Refusal = std::unexpected<RepositoryError>;
template <typename T>
using Result = std::expected<T, RepositoryError>;

bool is_full_sha1_id(std::string_view name) {
  return name.size() == GIT_OID_HEXSZ && std::ranges::all_of(name, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The repository, when its commits' parents are the recorded ones.
Result<gl::Repository> open_plain_history(const std::filesystem::path& path) {
  auto repository = gl::open_for_reading(path);
  if (!repository) return Refusal(std::move(repository.error()));
  auto config = gl::configuration(repository->get());
  if (!config) return Refusal(std::move(config.error()));
  if (auto sha1 = gl::require_sha1(config->get(), "Other object formats require CLI"); !sha1) {
    return Refusal(std::move(sha1.error()));
  }
  const auto common = gl::common_directory(repository->get());
  auto replaced = gl::has_replacement_references(repository->get());
  if (!replaced) return Refusal(std::move(replaced.error()));
  if (*replaced || gl::entry_exists(common / "shallow") ||
      gl::entry_exists(common / "info" / "grafts")) {
    return Refusal(gl::refusal("Shallow/grafted/replaced history requires CLI"));
  }
  return std::move(*repository);
}

// The commit the full id peels to, as `<id>^{commit}` does.
Result<gl::Commit> peeled_commit(git_repository* repository, std::string_view full_id) {
  if (!is_full_sha1_id(full_id)) return Refusal(gl::refusal("Only full ids are resolved here"));
  git_oid id;
  if (const int code = git_oid_fromstrn(&id, full_id.data(), full_id.size()); code < 0) {
    return Refusal(gl::library_failure(code));
  }
  git_object* raw = nullptr;
  if (const int code = git_object_lookup(&raw, repository, &id, GIT_OBJECT_ANY); code < 0) {
    return Refusal(gl::library_failure(code));
  }
  const gl::Object object(raw);
  git_object* peeled = nullptr;
  if (const int code = git_object_peel(&peeled, object.get(), GIT_OBJECT_COMMIT); code < 0) {
    return Refusal(gl::library_failure(code));
  }
  return gl::Commit(reinterpret_cast<git_commit*>(peeled));
}

}  // namespace

Result<git::ResolvedCommit> resolve_commit_with_parents(const std::filesystem::path& repository,
                                                        std::string_view full_id) {
  if (!is_full_sha1_id(full_id)) return Refusal(gl::refusal("Only full ids are resolved here"));
  auto opened = open_plain_history(repository);
  if (!opened) return Refusal(std::move(opened.error()));
  auto commit = peeled_commit(opened->get(), full_id);
  if (!commit) return Refusal(std::move(commit.error()));
  git::ResolvedCommit resolved;
  resolved.id = gl::hex(*git_commit_id(commit->get()));
  const unsigned count = git_commit_parentcount(commit->get());
  for (unsigned index = 0; index < count; ++index) {
    const git_oid* parent = git_commit_parent_id(commit->get(), index);
    if (parent == nullptr) return Refusal(gl::refusal("Unreadable parent id"));
    resolved.parents.push_back(gl::hex(*parent));
  }
  return resolved;
}

Result<std::pair<std::string, std::string>> resolve_two_commits(
    const std::filesystem::path& repository, std::string_view base, std::string_view target) {
  if (!is_full_sha1_id(base) || !is_full_sha1_id(target)) {
    return Refusal(gl::refusal("Only full ids are resolved here"));
  }
  auto opened = open_plain_history(repository);
  if (!opened) return Refusal(std::move(opened.error()));
  auto base_commit = peeled_commit(opened->get(), base);
  if (!base_commit) return Refusal(std::move(base_commit.error()));
  auto target_commit = peeled_commit(opened->get(), target);
  if (!target_commit) return Refusal(std::move(target_commit.error()));
  return std::pair{gl::hex(*git_commit_id(base_commit->get())),
                   gl::hex(*git_commit_id(target_commit->get()))};
}

}  // namespace quorvanta::commit_details::library
