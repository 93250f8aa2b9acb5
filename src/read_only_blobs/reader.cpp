// Opening the preview reader, refused where blob reads need the command line.

#include <fmt/format.h>

#include "app_diagnostics/app_diagnostics.hpp"
#include "read_only_git/decline_reason.hpp"
#include "read_only_blobs/read_only_blobs.hpp"
#include "read_only_git/read_only_git.hpp"
#include "support/clock.hpp"

namespace quorvanta::read_only_blobs {
namespace library = read_only_git::library;

RepositoryError error(std::string text) { return RepositoryError::git_failed(std::move(text)); }

// Call this directly after the library call that failed: the text comes from the thread's last
// error, which a later call may replace.
RepositoryError error(int library_code) { return error(library::error_text(library_code)); }

namespace detail {

// A null declined means the library answered. The reason brings its own leading space, so the
// format has none before the last field and a successful read ends after its elapsed time.
void log_read(std::chrono::steady_clock::duration elapsed, const RepositoryError* declined) {
  app_diagnostics::log(
      "blob_read_backend",
      fmt::format("backend={} elapsed_ms={}{}", declined ? "cli_fallback" : "libgit2",
                  support::clock::whole_millis(elapsed),
                  declined ? read_only_git::decline_reason(declined->detail()) : ""));
}

}  // namespace detail

namespace {

using Refusal = std::unexpected<RepositoryError>;

// A missing key passes, because Git takes SHA-1 when no format is named. When the key is present,
// only the exact value "sha1" passes, and a key without a value is refused.
std::expected<void, RepositoryError> check_object_format(git_repository* repository) {
  auto config = library::config_snapshot(repository);
  if (!config) return Refusal(error(config.error()));
  git_config_entry* raw = nullptr;
  const int code = git_config_get_entry(&raw, config->get(), "extensions.objectformat");
  if (code == GIT_ENOTFOUND) return {};
  if (code < 0) return Refusal(error(code));
  const library::ConfigEntry entry(raw);
  if (std::string_view(entry->value ? entry->value : "") != "sha1") {
    return Refusal(error("Unsupported object format"));
  }
  return {};
}

// Git reads a worktree's own configuration under this extension; the
// library does not, whatever the value says.
std::expected<void, RepositoryError> check_no_worktree_config(git_repository* repository) {
  auto config = library::config_snapshot(repository);
  if (!config) return Refusal(error(config.error()));
  git_config_entry* raw = nullptr;
  const int code = git_config_get_entry(&raw, config->get(), "extensions.worktreeconfig");
  // The owner takes the pointer before the code is looked at. When the key was not found raw is
  // still null, and a null unique_ptr frees nothing.
  const library::ConfigEntry entry(raw);
  if (code == GIT_ENOTFOUND) return {};
  if (code < 0) return Refusal(error(code));
  return Refusal(error("Worktree-specific configuration requires CLI blob reads"));
}

// A single step of the iterator is enough, as one replacement reference already makes an object's
// content differ from what its id names.
std::expected<void, RepositoryError> check_no_replacements(git_repository* repository) {
  git_reference_iterator* raw = nullptr;
  if (const int code = git_reference_iterator_glob_new(&raw, repository, "refs/replace/*");
      code < 0) {
    return Refusal(error(code));
  }
  const library::ReferenceIterator iterator(raw);
  git_reference* first = nullptr;
  const int code = git_reference_next(&first, iterator.get());
  const library::Reference reference(first);
  // Only the end of the iteration on the first step passes. A failure of the iterator gets the
  // same refusal as a reference that was found, so an unreadable namespace does not count as
  // empty.
  if (code == GIT_ITEROVER) return {};
  return Refusal(error("Replacement objects require CLI blob reads"));
}

}  // namespace

// The environment is checked before the library opens anything, and the three repository checks
// need the open handle. Each early return frees that handle through its owner, so a Reader exists
// only for a repository that passed them all.
std::expected<Reader, RepositoryError> Reader::open(const std::filesystem::path& repository) {
  if (auto qualified = read_only_git::qualify_read_environment(); !qualified) {
    return Refusal(error(qualified.error()));
  }
  auto opened = library::open_repository(repository);
  if (!opened) return Refusal(error(opened.error()));
  if (auto checked = check_object_format(opened->get()); !checked) return Refusal(checked.error());
  if (auto checked = check_no_worktree_config(opened->get()); !checked) {
    return Refusal(checked.error());
  }
  if (auto checked = check_no_replacements(opened->get()); !checked) {
    return Refusal(checked.error());
  }
  return Reader(std::move(*opened));
}

}  // namespace quorvanta::read_only_blobs
