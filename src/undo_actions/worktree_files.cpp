/*
 * Reads, writes and removes single working-tree files through directory descriptors. The public
 * operations check the path, split it, open its parent with open_parent and then act on the final
 * name relative to that descriptor, so a directory swapped for a link midway cannot redirect them.
 * Writes build a temporary entry in the same directory and rename it over the target, which leaves
 * the old file in place if an earlier step fails. Inner helpers report errno values; the public
 * functions turn them into a RepositoryError.
 */
#include "undo_actions/worktree_files.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/process.hpp"
#include "support/unique_fd.hpp"

namespace quorvanta::undo_actions {
namespace {

using repository::RepositoryError;
using support::system_error_text;
using support::UniqueFd;

// Git's mode strings, compared as text when writing: a snapshot with a mode other than the last
// two becomes a regular file without executable bits.
constexpr std::string_view kRegularMode = "100644";
constexpr std::string_view kExecutableMode = "100755";
constexpr std::string_view kLinkMode = "120000";

// Accepts either case for each letter, so ".GiT" matches, while ".gitignore" fails on its length.
bool names_git_directory(std::string_view component) {
  if (component.size() != 4 || component[0] != '.') return false;
  constexpr std::string_view kGit = "git";
  for (std::size_t i = 0; i < 3; ++i) {
    const char c = component[i + 1];
    if (c != kGit[i] && c != kGit[i] - ('a' - 'A')) return false;
  }
  return true;
}

// A checked path as the directories leading to it and its final name.
struct PathParts {
  std::vector<std::string> directories;
  std::string name;
};

// Splits "a/b/c.txt" into the directories "a" and "b" and the name "c.txt". It relies on
// check_worktree_path having refused empty components, which would otherwise end up as empty
// names.
PathParts split_checked(std::string_view path) {
  PathParts parts;
  for (auto slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/')) {
    parts.directories.emplace_back(path.substr(0, slash));
    path.remove_prefix(slash + 1);
  }
  parts.name = std::string(path);
  return parts;
}

// Opens the directory that holds the path's final name, one component at a
// time and never through a symbolic link. With `create`, missing directories
// are made (default permissions). The error is an errno value.
std::expected<UniqueFd, int> open_parent(const std::filesystem::path& worktree,
                                         const std::vector<std::string>& directories, bool create) {
  // The root is opened without O_NOFOLLOW, so the working tree itself may be reached through a
  // link; the ban starts with the components below it.
  UniqueFd directory(::open(worktree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory) return std::unexpected(errno);
  for (const auto& component : directories) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd next(::openat(directory.get(), component.c_str(), kFlags));
    if (!next && errno == ENOENT && create) {
      // EEXIST is accepted because another process may create the directory between the two calls.
      // The second open still decides whether it is a real directory and not a link.
      if (::mkdirat(directory.get(), component.c_str(), 0777) != 0 && errno != EEXIST) {
        return std::unexpected(errno);
      }
      next.reset(::openat(directory.get(), component.c_str(), kFlags));
    }
    if (!next) return std::unexpected(errno);
    // The next component is looked up relative to this descriptor, not by a path from the root.
    directory = std::move(next);
  }
  return directory;
}

RepositoryError read_failure(std::string description) {
  return RepositoryError::refused("could not read working-tree file: " + description);
}
RepositoryError write_failure(int error_number) {
  return RepositoryError::refused("could not write working-tree file: " +
                                  system_error_text(error_number));
}

// Reads until end of file, repeating a read that a signal interrupted; a partial result is dropped
// on other errors.
std::expected<std::string, int> read_descriptor(int fd) {
  std::string contents;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (count == 0) return contents;
    contents.append(buffer, static_cast<std::size_t>(count));
  }
}

// readlinkat cuts a long target without an error, so a result that fills the buffer counts as
// possibly cut. With a hint of 5 the buffer has 6 bytes: a length of 5 is accepted, a length of 6
// doubles the buffer to 12 and tries again.
std::expected<std::string, int> read_link(int directory, const std::string& name,
                                          std::size_t hint) {
  std::string target(hint + 1, '\0');
  for (;;) {
    const ssize_t length = ::readlinkat(directory, name.c_str(), target.data(), target.size());
    if (length < 0) return std::unexpected(errno);
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// A new entry beside the target, removed again unless it was renamed into place.
class TemporaryEntry {
 public:
  // Takes over an entry that already exists on disk. The directory descriptor is borrowed and must
  // stay open until this object is gone.
  TemporaryEntry(int directory, std::string name) : directory_(directory), name_(std::move(name)) {}
  // A copy would remove the same name a second time.
  TemporaryEntry(const TemporaryEntry&) = delete;
  TemporaryEntry& operator=(const TemporaryEntry&) = delete;
  ~TemporaryEntry() {
    // Cleans up after the early returns of place_file and place_link, including a failed rename.
    if (!placed_) ::unlinkat(directory_, name_.c_str(), 0);
  }
  [[nodiscard]] const std::string& name() const { return name_; }
  std::expected<void, int> rename_to(const std::string& target) {
    // Within one directory the rename swaps the target in a single step, so readers see the old
    // entry or the new one. It fails if the target is a directory.
    if (::renameat(directory_, name_.c_str(), directory_, target.c_str()) != 0) {
      return std::unexpected(errno);
    }
    // The temporary name is free again after the rename, and removing it later could hit an entry
    // made by another process.
    placed_ = true;
    return {};
  }

 private:
  int directory_;
  std::string name_;
  bool placed_ = false;
};

// Names count up from 0 past those already taken; when all 1000 are in use, placing fails with
// EEXIST.
constexpr int kTemporaryAttempts = 1000;
std::string temporary_name(int attempt) { return fmt::format(".quorvanta-undo-{}", attempt); }

std::expected<void, int> place_link(int directory, const std::string& name,
                                    const std::string& target) {
  // The system call takes a C string and would silently shorten the target at a NUL byte.
  if (target.find('\0') != std::string::npos) return std::unexpected(EINVAL);
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    auto temporary = temporary_name(attempt);
    if (::symlinkat(target.c_str(), directory, temporary.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(errno);
    }
    // The guard starts only once the link has been created, so an existing entry of that name is
    // not removed.
    TemporaryEntry entry(directory, std::move(temporary));
    return entry.rename_to(name);
  }
  return std::unexpected(EEXIST);
}

// Permission bits for the new file: those of a regular file it replaces with
// the executable bits set (where readable) or cleared; none to keep the
// creation mode.
std::optional<mode_t> replaced_permissions(int directory, const std::string& name,
                                           bool executable) {
  struct stat status {};
  // Looks at the entry itself, so a link being replaced does not pass on the permissions of its
  // target.
  if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  mode_t permissions = status.st_mode & 07777;
  // Shifts each read bit onto its executable bit: 0640 has read bits 0440, which become 0110 and
  // give 0750.
  if (executable) return permissions | ((permissions & 0444) >> 2);
  // Clears all three executable bits, so 0755 becomes 0644.
  return permissions & ~mode_t{0111};
}

std::expected<void, int> place_file(int directory, const std::string& name,
                                    const std::string& contents, bool executable) {
  // Must be read before the rename, which removes the old file and its permissions.
  const auto permissions = replaced_permissions(directory, name, executable);
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    auto temporary = temporary_name(attempt);
    // O_EXCL makes the open fail on an existing name, even a link, so nothing is overwritten. The
    // umask narrows the creation mode, which stays in force when no regular file is replaced.
    UniqueFd file(::openat(directory, temporary.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           executable ? 0777 : 0666));
    if (!file) {
      if (errno == EEXIST) continue;
      return std::unexpected(errno);
    }
    TemporaryEntry entry(directory, std::move(temporary));
    if (auto written = support::files::write_descriptor(file.get(), contents); !written) {
      return written;
    }
    // fchmod ignores the umask, so the new file gets exactly the computed bits.
    if (permissions && ::fchmod(file.get(), *permissions) != 0) return std::unexpected(errno);
    // Closed by hand because a write error may surface only here and must stop the rename;
    // release() keeps UniqueFd from closing the descriptor again.
    if (::close(file.release()) != 0) return std::unexpected(errno);
    return entry.rename_to(name);
  }
  return std::unexpected(EEXIST);
}

}  // namespace

std::expected<void, RepositoryError> check_worktree_path(std::string_view path) {
  bool plain = !path.empty() && path.find('\0') == std::string_view::npos;
  for (std::string_view rest = path; plain;) {
    const auto slash = rest.find('/');
    const auto component = rest.substr(0, slash);
    // The empty-component test also refuses absolute paths and trailing slashes: "/a" starts with
    // an empty component and "a/" ends with one.
    plain = !component.empty() && component != "." && component != ".." &&
            !names_git_directory(component);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (plain) return {};
  return std::unexpected(RepositoryError::refused(
      fmt::format("path is not a plain relative path inside the working tree: {}", path)));
}

std::expected<std::optional<BlobSnapshot>, RepositoryError> read_worktree_blob(
    const std::optional<std::filesystem::path>& worktree, std::string_view path) {
  if (!worktree) return std::nullopt;
  if (auto checked = check_worktree_path(path); !checked) return std::unexpected(checked.error());
  const auto parts = split_checked(path);
  const auto directory = open_parent(*worktree, parts.directories, false);
  // A missing parent, or a link in a directory's place, counts as no file there.
  if (!directory) return std::nullopt;

  struct stat status {};
  if (::fstatat(directory->get(), parts.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  // Links are handled before the open below, which would fail on them because of O_NOFOLLOW.
  if (S_ISLNK(status.st_mode)) {
    auto target = read_link(directory->get(), parts.name, static_cast<std::size_t>(status.st_size));
    if (!target) return std::unexpected(read_failure(system_error_text(target.error())));
    return BlobSnapshot{std::move(*target), std::string(kLinkMode)};
  }
  if (S_ISDIR(status.st_mode)) return std::unexpected(read_failure(system_error_text(EISDIR)));
  if (!S_ISREG(status.st_mode)) return std::unexpected(read_failure("not a regular file"));

  // O_NONBLOCK keeps the open from waiting if a FIFO has taken the name since the status check.
  UniqueFd file(::openat(directory->get(), parts.name.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) return std::unexpected(read_failure(system_error_text(errno)));
  auto contents = read_descriptor(file.get());
  if (!contents) return std::unexpected(read_failure(system_error_text(contents.error())));
  // Only the owner's bit counts: 0744 is captured as executable, 0655 as regular.
  const bool executable = (status.st_mode & S_IXUSR) != 0;
  return BlobSnapshot{std::move(*contents),
                      std::string(executable ? kExecutableMode : kRegularMode)};
}

std::expected<void, RepositoryError> write_worktree_file(const std::filesystem::path& worktree,
                                                         std::string_view path,
                                                         const BlobSnapshot& snapshot) {
  if (auto checked = check_worktree_path(path); !checked) return checked;
  const auto parts = split_checked(path);
  // Missing parents are created first and stay behind if placing the file then fails.
  const auto directory = open_parent(worktree, parts.directories, true);
  if (!directory) {
    return std::unexpected(RepositoryError::refused("could not create parent directory: " +
                                                    system_error_text(directory.error())));
  }
  const auto placed = snapshot.mode == kLinkMode
                          ? place_link(directory->get(), parts.name, snapshot.contents)
                          : place_file(directory->get(), parts.name, snapshot.contents,
                                       snapshot.mode == kExecutableMode);
  if (!placed) return std::unexpected(write_failure(placed.error()));
  return {};
}

std::expected<void, RepositoryError> remove_worktree_file(const std::filesystem::path& worktree,
                                                          std::string_view path) {
  if (auto checked = check_worktree_path(path); !checked) return checked;
  const auto parts = split_checked(path);
  const auto directory = open_parent(worktree, parts.directories, false);
  if (!directory) return {};
  struct stat status {};
  if (::fstatat(directory->get(), parts.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return {};
  // Without AT_REMOVEDIR a directory at this name is an error and is not removed. Parent
  // directories left empty stay.
  if (::unlinkat(directory->get(), parts.name.c_str(), 0) != 0) {
    return std::unexpected(RepositoryError::refused("could not remove working-tree file: " +
                                                    system_error_text(errno)));
  }
  return {};
}

}  // namespace quorvanta::undo_actions
