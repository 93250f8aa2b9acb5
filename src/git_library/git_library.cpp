/*
 * Opens repositories through libgit2 and answers the questions its readers ask before trusting
 * their own result: object format, replacement references, configuration names, directories and
 * global attributes. Raw libgit2 pointers are put into owning handles at once, so early returns
 * free them. Failures become RepositoryErrors through refusal, directly or by way of
 * library_failure.
 */
#include "git_library/git_library.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include "read_only_git/read_only_git.hpp"
#include "support/utf8.hpp"

namespace quorvanta::git_library {

RepositoryError refusal(std::string reason) {
  return RepositoryError::git_failed(std::move(reason));
}

// Call this straight after the failing call, since a further libgit2 call may replace the message
// it left.
RepositoryError library_failure(int code) {
  return refusal(read_only_git::library::error_text(code));
}

Result<Repository> open_for_reading(const std::filesystem::path& path) {
  // Checked before libgit2 touches the path, so an unsuitable environment is refused without
  // opening anything.
  if (auto qualified = read_only_git::qualify_read_environment(); !qualified) {
    return std::unexpected(refusal(qualified.error()));
  }
  auto opened = read_only_git::library::open_repository(path);
  if (!opened) return std::unexpected(refusal(opened.error()));
  return std::move(*opened);
}

Result<Config> configuration(git_repository* repository) {
  auto config = read_only_git::library::config_snapshot(repository);
  if (!config) return std::unexpected(refusal(config.error()));
  return std::move(*config);
}

Result<void> for_each_config_name(git_config* config,
                                  const std::function<Result<void>(std::string_view)>& visit) {
  git_config_iterator* raw = nullptr;
  if (const int code = git_config_iterator_new(&raw, config); code < 0) {
    return std::unexpected(library_failure(code));
  }
  const ConfigIterator iterator(raw);
  for (;;) {
    git_config_entry* entry = nullptr;  // owned by the iterator
    const int code = git_config_next(&entry, iterator.get());
    // The loop has no other successful end. An empty configuration arrives here on the first pass,
    // without a call to visit.
    if (code == GIT_ITEROVER) return {};
    if (code < 0) return std::unexpected(library_failure(code));
    if (entry->name == nullptr) return std::unexpected(refusal("Unreadable configuration entry"));
    const std::string_view name(entry->name);
    if (!support::utf8::is_valid(name)) {
      return std::unexpected(refusal("Non-UTF-8 configuration entry name"));
    }
    // The name belongs to the current entry and is valid only until the iterator moves on, so
    // visit must copy what it wants to keep.
    if (auto visited = visit(name); !visited) return visited;
  }
}

Result<void> require_sha1(git_config* config, std::string_view reason) {
  git_config_entry* raw = nullptr;
  const int code = git_config_get_entry(&raw, config, "extensions.objectformat");
  const ConfigEntry entry(raw);
  // A repository without this key uses SHA-1, Git's default format.
  if (code == GIT_ENOTFOUND) return {};
  if (code < 0) return std::unexpected(library_failure(code));
  // The comparison is exact: "sha256", "SHA1" and a missing value are all refused with the
  // caller's reason.
  if (std::string_view(entry->value ? entry->value : "") != "sha1") {
    return std::unexpected(refusal(std::string(reason)));
  }
  return {};
}

Result<bool> has_replacement_references(git_repository* repository) {
  git_reference_iterator* raw = nullptr;
  if (const int code = git_reference_iterator_glob_new(&raw, repository, "refs/replace/*");
      code < 0) {
    return std::unexpected(library_failure(code));
  }
  const ReferenceIterator iterator(raw);
  git_reference* first = nullptr;
  // One step is enough, as only the presence of a match matters, not the number.
  const int code = git_reference_next(&first, iterator.get());
  const Reference reference(first);
  // An entry that fails to load still says that replacements are there.
  return code != GIT_ITEROVER;
}

bool entry_exists(const std::filesystem::path& path) {
  struct stat metadata {};
  // A dangling link or a folder that may not be searched also gives false, not an error.
  return ::stat(path.c_str(), &metadata) == 0;
}

// In a linked worktree this is the worktree's own administrative folder, while common_directory
// gives the one shared with the main repository.
std::filesystem::path git_directory(git_repository* repository) {
  return git_repository_path(repository);
}

std::filesystem::path common_directory(git_repository* repository) {
  return git_repository_commondir(repository);
}

std::optional<std::filesystem::path> worktree_directory(git_repository* repository) {
  const char* workdir = git_repository_workdir(repository);
  // A bare repository has no working tree, and libgit2 then returns null.
  if (workdir == nullptr) return std::nullopt;
  return std::filesystem::path(workdir);
}

bool global_attributes_file_exists() {
  const auto attributes_under = [](const char* variable, std::string_view below) {
    const char* value = std::getenv(variable);
    if (value == nullptr) return false;
    return entry_exists(std::filesystem::path(value) / below / "git" / "attributes");
  };
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && attributes_under("XDG_CONFIG_HOME", "")) return true;
  if (xdg == nullptr || *xdg == '\0') {
    // HOME being set settles the choice: with HOME=/h only /h/.config/git/attributes is tried, and
    // USERPROFILE is not consulted when that file is missing.
    if (std::getenv("HOME") != nullptr) return attributes_under("HOME", ".config");
    return attributes_under("USERPROFILE", ".config");
  }
  // A non-empty XDG_CONFIG_HOME without the file is final; the home folders are not tried.
  return false;
}

std::string hex(const git_oid& id) { return read_only_git::library::hex(id); }

}  // namespace quorvanta::git_library
