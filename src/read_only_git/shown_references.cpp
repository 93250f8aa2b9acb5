/*
 * Gathers references along two separate paths. The shown namespaces are walked through libgit2
 * glob iterators, and the first failure ends the walk with its text. The names outside them come
 * straight from the file system: directory entries and packed-refs lines go into one set, which
 * merges duplicates, and the shown namespaces' own directories are taken out last. On this second
 * path a source that cannot be read simply adds nothing.
 */
#include "read_only_git/shown_references.hpp"
#include "support/files.hpp"

#include <dirent.h>

#include <memory>

namespace quorvanta::read_only_git {
namespace {

void add_loose_entries(const std::filesystem::path& references_directory,
                       std::unordered_set<std::string>& names) {
  // A unique_ptr does not call its deleter on null, so a failed opendir needs no closedir.
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(references_directory.c_str()),
                                                    ::closedir);
  if (!listing) return;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The entry's name lives in a buffer that the next readdir may overwrite, so the set stores
    // its own copy.
    names.emplace(name);
  }
}

// "<id> <name>" lines; comment ("#") and peeled ("^") lines carry no name.
void add_packed_names(const std::filesystem::path& packed_references,
                      std::unordered_set<std::string>& names) {
  const auto text = support::files::read_all(packed_references);
  if (!text) return;
  constexpr std::string_view kReferences = "refs/";
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // A last line without a newline gives npos, and npos + 1 wraps to 0, which would read the same
    // text again without end; rest is emptied instead.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.empty() || line.front() == '#' || line.front() == '^') continue;
    const auto space = line.find(' ');
    if (space == std::string_view::npos) continue;
    const std::string_view name = line.substr(space + 1);
    if (!name.starts_with(kReferences) || in_shown_namespace(name)) continue;
    // A line ending in "refs/pull/1/head" loses "refs/", then "pull/1/head" is cut to "pull".
    names.emplace(first_component(name.substr(kReferences.size())));
  }
}

}  // namespace

bool in_shown_namespace(std::string_view full_name) {
  // The prefixes end in "/", so "refs/headsup" does not pass for a name below "refs/heads/".
  for (const auto prefix : kShownNamespaces) {
    if (full_name.starts_with(prefix)) return true;
  }
  return false;
}

std::string_view first_component(std::string_view name) {
  return name.substr(0, name.find('/'));
}

std::expected<std::vector<library::Reference>, std::string> shown_references(
    git_repository* repository) {
  std::vector<library::Reference> references;
  for (const auto prefix : kShownNamespaces) {
    const std::string glob = std::string(prefix) + "*";
    git_reference_iterator* raw = nullptr;
    if (const int code = git_reference_iterator_glob_new(&raw, repository, glob.c_str());
        code < 0) {
      return std::unexpected(library::error_text(code));
    }
    const library::ReferenceIterator iterator(raw);
    for (;;) {
      git_reference* next = nullptr;
      const int code = git_reference_next(&next, iterator.get());
      // GIT_ITEROVER is itself negative, so it must be tested before the general error check.
      if (code == GIT_ITEROVER) break;
      if (code < 0) return std::unexpected(library::error_text(code));
      references.emplace_back(next);
    }
  }
  return references;
}

std::unordered_set<std::string> other_top_level_names(const std::filesystem::path& git_directory,
                                                      const std::filesystem::path& common_directory) {
  std::unordered_set<std::string> names;
  add_loose_entries(common_directory / "refs", names);
  if (git_directory != common_directory) add_loose_entries(git_directory / "refs", names);
  add_packed_names(common_directory / "packed-refs", names);
  for (const auto prefix : kShownNamespaces) {
    // Dropping the 5 characters of "refs/" turns "refs/heads/" into "heads/", and the first
    // component is "heads", as the directory listing added it.
    names.erase(std::string(first_component(prefix.substr(5))));
  }
  return names;
}

}  // namespace quorvanta::read_only_git
