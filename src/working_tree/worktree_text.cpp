/*
 * Turns a file path from the interface into a resolved location, and reads or replaces the text
 * there. worktree_file has to come first: read_worktree_text and write_worktree_text take the
 * location as given and do no path check of their own. A write fills a temporary file completely
 * before one rename puts it in place; a failure in between leaves the removal to TemporaryFile's
 * destructor.
 */
#include "working_tree/worktree_text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "commit_details/opener/paths.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/unique_fd.hpp"
#include "undo_actions/worktree_files.hpp"

namespace quorvanta::working_tree::patch {
namespace {

// Set through fchmod, which the umask does not narrow.
constexpr mode_t kNewFileMode = 0644;

RepositoryError write_failure(const std::string& reason) {
  return RepositoryError::refused("could not write working-tree file: " + reason);
}

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!kept_) ::unlink(path_.c_str());
  }
  void keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  bool kept_ = false;
};

}  // namespace

std::expected<WorktreeFile, RepositoryError> worktree_file(const std::filesystem::path& worktree,
                                                           std::string_view file_path) {
  if (auto checked = undo_actions::check_worktree_path(file_path); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  std::error_code error;
  const auto root = std::filesystem::canonical(worktree, error);
  if (error) return std::unexpected(RepositoryError::refused(error.message()));
  // weakly_canonical resolves the part that exists and keeps the rest, so a file yet to be created
  // gets a location too.
  const auto location = std::filesystem::weakly_canonical(root / file_path, error);
  const auto relative = location.lexically_relative(root).generic_string();
  const auto outside = [&] {
    return RepositoryError::refused("selected file path leads outside the working tree: " +
                                    std::string(file_path));
  };
  if (error || !commit_details::opener::is_within(location, root)) {
    return std::unexpected(outside());
  }
  // Checked again now that links are resolved: if "docs" links to ".git/hooks", the name passes
  // the first check and the target lies inside the root, but this relative path is refused.
  if (!undo_actions::check_worktree_path(relative)) return std::unexpected(outside());
  return WorktreeFile{location, relative};
}

std::expected<LineList, RepositoryError> read_worktree_text(const std::filesystem::path& location) {
  auto bytes = support::files::read_all(location);
  if (!bytes) {
    return std::unexpected(
        RepositoryError::refused("could not read working-tree file: " + bytes.error()));
  }
  return text_lines(*bytes);
}

std::expected<void, RepositoryError> write_worktree_text(const std::filesystem::path& location,
                                                         const LineList& lines) {
  mode_t mode = kNewFileMode;
  struct stat status {};
  if (::stat(location.c_str(), &status) == 0) {
    // Keeps the permission, set-id and sticky bits and drops the file type.
    mode = status.st_mode & 07777;
  } else if (errno != ENOENT) {
    return std::unexpected(write_failure(support::system_error_text(errno)));
  }

  // The temporary file shares the target's folder because rename cannot cross file systems.
  std::string name = (location.parent_path() / ("." + location.filename().string() + ".XXXXXX"))
                         .string();
  // mkostemp writes the chosen name over the X's, so it needs a writable, NUL-terminated buffer;
  // pattern holds the real name afterwards.
  std::vector<char> pattern(name.begin(), name.end());
  pattern.push_back('\0');
  support::UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd) return std::unexpected(write_failure(support::system_error_text(errno)));
  TemporaryFile temporary(pattern.data());

  if (::fchmod(fd.get(), mode) != 0) {
    return std::unexpected(write_failure(support::system_error_text(errno)));
  }
  if (auto written = support::files::write_descriptor(fd.get(), join_lines(lines)); !written) {
    return std::unexpected(write_failure(support::system_error_text(written.error())));
  }
  // The data must reach the disk before the rename shows it under the real name. close can still
  // report a write error, so its result counts; release gives up the descriptor first, so it is
  // not closed twice.
  if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) {
    return std::unexpected(write_failure(support::system_error_text(errno)));
  }
  if (::rename(pattern.data(), location.c_str()) != 0) {
    return std::unexpected(write_failure(support::system_error_text(errno)));
  }
  temporary.keep();
  return {};
}

}  // namespace quorvanta::working_tree::patch
