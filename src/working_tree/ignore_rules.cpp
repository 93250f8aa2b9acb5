/*
 * Checks the selected path against a fresh status, turns it into an anchored pattern and appends
 * that to the root ignore file. The whole text is read, extended in memory and written to a
 * temporary sibling that is renamed over the file, so a reader sees the old text or the new one,
 * not a part. If the line is already there, nothing is written. Failures to read or write the file
 * come back as refusals.
 */
#include "working_tree/ignore_rules.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <utility>

#include "support/argument_text.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/unique_fd.hpp"
#include "support/utf8.hpp"
#include "working_tree/path_actions.hpp"
#include "working_tree/status.hpp"
#include "working_tree/writable_repository.hpp"

namespace quorvanta::working_tree {
namespace {

namespace fs = std::filesystem;
using repository::RepositoryError;
using support::system_error_text;

constexpr std::string_view kIgnoreFile = ".gitignore";
constexpr int kTemporaryAttempts = 100;

// The ignore file's text; empty when there is none.
std::expected<std::string, std::string> read_ignore_file(const fs::path& file) {
  struct stat status {};
  // Only a missing file counts as empty; another failure goes on to the read below, since treating
  // it as empty would replace the rules already there.
  if (::stat(file.c_str(), &status) != 0 && errno == ENOENT) return std::string();
  auto text = support::files::read_all(file);
  if (!text) return text;
  if (!support::utf8::is_valid(*text)) {
    return std::unexpected(std::string("stream did not contain valid UTF-8"));
  }
  return text;
}

// The text with `pattern` as a new last line, or none when a line already
// equals it exactly.
std::optional<std::string> with_pattern(std::string text, std::string_view pattern) {
  // Lines are compared whole, so "/build" does not match "/build/". A carriage return is dropped
  // only before a line feed.
  for (std::string_view rest = text; !rest.empty();) {
    const auto end = rest.find('\n');
    auto line = rest.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (line == pattern) return std::nullopt;
    // Without this stop, `end + 1` would wrap to 0 and the loop would never advance.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  // One CRLF anywhere makes the new line end in CRLF too. An unfinished last line is closed first:
  // "a" with "/b" becomes "a", line feed, "/b", line feed.
  const std::string_view ending = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  if (!text.empty() && !text.ends_with('\n') && !text.ends_with('\r')) text.append(ending);
  text.append(pattern).append(ending);
  return text;
}

// Removes a temporary file unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!placed_) ::unlink(path_.c_str());
  }
  std::expected<void, std::string> rename_to(const fs::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) {
      return std::unexpected(system_error_text(errno));
    }
    placed_ = true;
    return {};
  }

 private:
  fs::path path_;
  bool placed_ = false;
};

// Writes the bytes to a new sibling of `target` (never through a link) and
// renames it over `target`, which keeps its permission bits when it is a file.
std::expected<void, std::string> replace_file(const fs::path& target, std::string_view bytes) {
  struct stat status {};
  std::optional<mode_t> permissions;
  if (::lstat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    // A link is not a regular file, so its permissions are not taken and the rename replaces the
    // link itself.
    permissions = status.st_mode & 07777;
  }
  // A sibling that already has the name makes the exclusive open fail with EEXIST, and the next
  // number is tried, up to 99.
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    auto temporary = target;
    temporary += fmt::format(".quorvanta-{}-{}", ::getpid(), attempt);
    support::UniqueFd file(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file) {
      if (errno == EEXIST) continue;
      return std::unexpected(system_error_text(errno));
    }
    // Made only once the open succeeded, so a file that was already there is not unlinked; from
    // here an early return removes the temporary.
    TemporaryFile placed(std::move(temporary));
    if (auto written = support::files::write_descriptor(file.get(), bytes); !written) {
      return std::unexpected(system_error_text(written.error()));
    }
    // The mode given to `open` is cut by the umask, so the old bits are set explicitly.
    if (permissions && ::fchmod(file.get(), *permissions) != 0) {
      return std::unexpected(system_error_text(errno));
    }
    // The bytes must reach the disk before the rename, or a crash could leave an empty file under
    // the real name.
    if (::fsync(file.get()) != 0) return std::unexpected(system_error_text(errno));
    if (::close(file.release()) != 0) return std::unexpected(system_error_text(errno));
    return placed.rename_to(target);
  }
  return std::unexpected(system_error_text(EEXIST));
}

}  // namespace

std::string gitignore_pattern_for_path(std::string_view path) {
  // The slash anchors the pattern and keeps a leading "#" or "!" in the name from being read as a
  // comment or a negation, so these need no escape.
  std::string pattern = "/";
  for (const char c : path) {
    if (c == '*' || c == '?' || c == '[' || c == '\\') pattern.push_back('\\');
    pattern.push_back(c);
  }
  if (pattern.back() == ' ') {
    pattern.pop_back();
    pattern.append("\\ ");
  }
  return pattern;
}

std::expected<void, RepositoryError> add_path_to_gitignore(const std::string& path,
                                                           const std::string& file_path) {
  // An ignore file holds one pattern per line: a name with a line break
  // cannot be written as one.
  if (auto refusal = support::argument_text::line_breaking(file_path, "file paths")) {
    return std::unexpected(RepositoryError::refused(std::move(*refusal)));
  }
  auto summary = writable_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  auto entries = status::status_entries_without_stats(summary->path);
  if (!entries) return std::unexpected(std::move(entries.error()));
  auto selected = validate_selected_paths(*entries, {file_path}, false);
  if (!selected) return std::unexpected(std::move(selected.error()));
  const auto& selected_path = selected->front();

  if (selected_path == kIgnoreFile) {
    return std::unexpected(RepositoryError::refused("cannot add .gitignore to itself"));
  }
  if (!summary->worktree_path) {
    return std::unexpected(RepositoryError::refused("repository has no working tree"));
  }

  const auto ignore_file = *summary->worktree_path / kIgnoreFile;
  auto text = read_ignore_file(ignore_file);
  if (!text) return std::unexpected(RepositoryError::refused(std::move(text.error())));
  auto extended = with_pattern(std::move(*text), gitignore_pattern_for_path(selected_path));
  if (!extended) return {};
  if (auto written = replace_file(ignore_file, *extended); !written) {
    return std::unexpected(RepositoryError::refused(std::move(written.error())));
  }
  return {};
}

}  // namespace quorvanta::working_tree
