#pragma once
// Read-only library access to repositories, shared by every libgit2 reader.
//
// A library read must answer exactly as the command line would, or refuse
// with a reason so that the caller asks the command line instead. The
// environment check comes before any read: Git variables the library does not
// honour the way Git does (GIT_DIR, GIT_WORK_TREE, ...) and a custom Git both
// send reads to the command line.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvanta::read_only_git {

// A branch, remote-branch or tag reference.
struct Reference {
  std::string name;                            // full name
  std::string target;                          // id of the object it resolves to, 40 hex digits
  std::optional<std::string> symbolic_target;  // full name, for a symbolic reference
};

// What the library knows of a repository for the inspection.
struct Snapshot {
  std::filesystem::path git_directory;     // this worktree's, canonical
  std::filesystem::path common_directory;  // canonical
  std::vector<Reference> references;       // refs/heads, refs/remotes, refs/tags; by name, bytewise
  std::optional<std::filesystem::path> worktree_directory;  // canonical; none when bare
  std::optional<std::string> head_target;  // full reference name; none when HEAD is detached
  std::optional<std::string> head_commit;  // 40 hex digits; none on an unborn branch
  bool bare = false;
};

// Refuses while a GIT_ variable other than GIT_PAGER, GIT_OPTIONAL_LOCKS and
// GIT_TERMINAL_PROMPT is set, naming the first one.
std::expected<void, std::string> supported_environment();

// The check every library reader makes before it opens a repository: the
// supported environment, and no custom Git (configured or QUORVANTA_GIT).
std::expected<void, std::string> qualify_read_environment();

// The canonical path, or the operating system's error text.
std::expected<std::filesystem::path, std::string> canonical(const std::filesystem::path& path);

// The shown references of the repository with this common Git directory
// when they are already known and unchanged since; none means: read them.
using KnownReferences =
    std::function<std::shared_ptr<const std::vector<Reference>>(const std::filesystem::path& common_directory)>;

// The snapshot of the repository at or above the path, or the reason the
// library cannot give it. The references are read unless `known` has them.
std::expected<Snapshot, std::string> library_snapshot(const std::filesystem::path& path,
                                                      const KnownReferences& known = {});

// The snapshot for the repository inspection when the library backend is in
// effect and can answer as the command line would; none means: ask the
// command line. Writes one read_backend diagnostics line unless the command
// line was chosen outright.
std::optional<Snapshot> inspection_snapshot(const std::filesystem::path& path,
                                            const KnownReferences& known = {});

}  // namespace quorvanta::read_only_git
