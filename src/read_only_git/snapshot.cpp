// The library's view of a repository for the inspection: Git directories,
// HEAD and the branch, remote-branch and tag references.

#include <algorithm>

#include "read_only_git/library.hpp"
#include "read_only_git/read_only_git.hpp"
#include "read_only_git/shown_references.hpp"
#include "support/utf8.hpp"

namespace quorvanta::read_only_git {
namespace {

using Refusal = std::unexpected<std::string>;

// An absent entry passes, because SHA-1 is Git's default format. An entry without a value is a
// null pointer, which a string_view must not be built from, so it is replaced first and then
// refused like any other format than "sha1".
std::expected<void, std::string> check_object_format(git_config* config) {
  git_config_entry* raw = nullptr;
  const int code = git_config_get_entry(&raw, config, "extensions.objectformat");
  if (code == GIT_ENOTFOUND) return {};
  if (code < 0) return Refusal(library::error_text(code));
  const library::ConfigEntry entry(raw);
  if (std::string_view(entry->value ? entry->value : "") != "sha1") {
    return Refusal(std::string("Unsupported object format; use the Git CLI"));
  }
  return {};
}

// The symbolic target of a reference as text, none for a direct reference.
std::expected<std::optional<std::string>, std::string> symbolic_target(git_reference* reference) {
  if (git_reference_type(reference) != GIT_REFERENCE_SYMBOLIC) return std::nullopt;
  const char* target = git_reference_symbolic_target(reference);
  if (target == nullptr || !support::utf8::is_valid(target)) {
    return Refusal(std::string("Symbolic reference target is not valid UTF-8"));
  }
  return std::string(target);
}

// The id comes from the resolved reference and the target text from the reference as given. If
// refs/remotes/origin/HEAD points to refs/remotes/origin/main, the result holds the id of main
// together with the text "refs/remotes/origin/main". Resolving follows symbolic references but
// does not peel objects, so an annotated tag yields the id of its tag object.
std::expected<Reference, std::string> read_reference(git_reference* reference, std::string name) {
  git_reference* raw = nullptr;
  if (const int code = git_reference_resolve(&raw, reference); code < 0) {
    return Refusal(library::error_text(code));
  }
  const library::Reference resolved(raw);
  auto target = symbolic_target(reference);
  if (!target) return Refusal(target.error());
  const git_oid* id = git_reference_target(resolved.get());
  if (id == nullptr) return Refusal(std::string("Reference has no object target"));
  return Reference{std::move(name), library::hex(*id), std::move(*target)};
}

// One reference that cannot be resolved, or whose name is not valid UTF-8, fails the whole list; a
// partial list is not returned.
std::expected<std::vector<Reference>, std::string> read_references(git_repository* repository) {
  auto shown = shown_references(repository);
  if (!shown) return Refusal(std::move(shown.error()));
  std::vector<Reference> references;
  for (const auto& reference : *shown) {
    const char* name = git_reference_name(reference.get());
    if (name == nullptr || !support::utf8::is_valid(name)) {
      return Refusal(std::string("Reference name is not valid UTF-8"));
    }
    auto read = read_reference(reference.get(), name);
    if (!read) return Refusal(read.error());
    references.push_back(std::move(*read));
  }
  // The walk delivers one namespace after another; sorting by full name makes the order
  // independent of the library's order within each.
  std::stable_sort(references.begin(), references.end(),
                   [](const Reference& a, const Reference& b) { return a.name < b.name; });
  return references;
}

}  // namespace

// Runs from the cheapest refusal to the costliest read: environment, opening, object format, HEAD,
// directories, and the references last. Each failure returns its own text and drops the
// half-filled snapshot, so a caller gets either a complete one or none.
std::expected<Snapshot, std::string> library_snapshot(const std::filesystem::path& path,
                                                      const KnownReferences& known) {
  if (auto supported = supported_environment(); !supported) return Refusal(supported.error());
  auto repository = library::open_repository(path);
  if (!repository) return Refusal(repository.error());
  auto config = library::config_snapshot(repository->get());
  if (!config) return Refusal(config.error());
  // Refuses other object formats before any reference is read, since the ids below are taken from
  // the library as they are.
  if (auto format = check_object_format(config->get()); !format) return Refusal(format.error());

  Snapshot snapshot;
  git_reference* raw_head = nullptr;
  // HEAD is looked up unresolved so that its symbolic target survives: on branch main head_target
  // becomes "refs/heads/main", while a detached HEAD leaves it unset.
  if (const int code = git_reference_lookup(&raw_head, repository->get(), "HEAD"); code < 0) {
    return Refusal(library::error_text(code));
  }
  const library::Reference head(raw_head);
  auto head_target = symbolic_target(head.get());
  if (!head_target) return Refusal(head_target.error());
  snapshot.head_target = std::move(*head_target);

  git_reference* raw_resolved = nullptr;
  const int resolved_code = git_reference_resolve(&raw_resolved, head.get());
  const library::Reference resolved(raw_resolved);
  // GIT_ENOTFOUND is negative too, so this case must come before the general error branch. It is
  // accepted only with a symbolic HEAD, as right after "git init", and head_commit then stays
  // unset.
  if (resolved_code == GIT_ENOTFOUND && snapshot.head_target) {
    // An unborn branch: HEAD names a branch without commits.
  } else if (resolved_code < 0) {
    return Refusal(library::error_text(resolved_code));
  } else {
    const git_oid* id = git_reference_target(resolved.get());
    if (id == nullptr) return Refusal(std::string("HEAD has no object target"));
    snapshot.head_commit = library::hex(*id);
  }

  // In a linked worktree this is the worktree's own directory below .git/worktrees, while the
  // common directory further down is the main .git that holds the shared references.
  auto git_directory = read_only_git::canonical(git_repository_path(repository->get()));
  if (!git_directory) return Refusal(git_directory.error());
  snapshot.git_directory = std::move(*git_directory);
  auto common_directory = read_only_git::canonical(git_repository_commondir(repository->get()));
  if (!common_directory) return Refusal(common_directory.error());
  snapshot.common_directory = std::move(*common_directory);
  // A repository without a working tree gives null here, and worktree_directory stays unset.
  if (const char* workdir = git_repository_workdir(repository->get())) {
    auto worktree = read_only_git::canonical(workdir);
    if (!worktree) return Refusal(worktree.error());
    snapshot.worktree_directory = std::move(*worktree);
  }
  snapshot.bare = git_repository_is_bare(repository->get()) != 0;

  // Reading every loose reference is the costly part with tens of thousands
  // of them; references read before and unchanged since serve as well.
  if (auto kept = known ? known(snapshot.common_directory) : nullptr) {
    // Only the reference list is reused; HEAD and the directories were read afresh above. The
    // common directory is the key for the lookup, so it must be filled in before this point.
    snapshot.references = *kept;
    return snapshot;
  }
  auto references = read_references(repository->get());
  if (!references) return Refusal(references.error());
  snapshot.references = std::move(*references);
  return snapshot;
}

}  // namespace quorvanta::read_only_git
