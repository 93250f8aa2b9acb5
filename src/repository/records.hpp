#pragma once
// The records that describe an opened repository and the answers of the
// repository commands. Their JSON forms are part of the protocol with the
// interface: compact, keys in the order written here, absent values as null.
// A path that is not valid UTF-8 cannot be written, and the whole answer fails
// with "path contains invalid UTF-8 characters".

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/json.hpp"

namespace quorvanta::repository {

inline constexpr std::uint32_t kContractVersion = 1;
inline constexpr std::string_view kInvalidUtf8PathText = "path contains invalid UTF-8 characters";

// HEAD is a local branch that has a commit.
struct BranchHead {
  std::string name;
  std::optional<std::string> commit;
  friend bool operator==(const BranchHead&, const BranchHead&) = default;
};
// HEAD points straight at a commit.
struct DetachedHead {
  std::string commit;
  friend bool operator==(const DetachedHead&, const DetachedHead&) = default;
};
// HEAD names a branch that has no commit yet.
struct UnbornHead {
  std::string name;
  friend bool operator==(const UnbornHead&, const UnbornHead&) = default;
};
using HeadState = std::variant<BranchHead, DetachedHead, UnbornHead>;

// The Git operation in progress, or whether unmerged paths are left.
class RepositoryState {
 public:
  enum Value { Clean, Conflict, Merge, Rebase, CherryPick, Revert, Bisect };

  RepositoryState() = default;
  // Implicit, so that a state can be written as its value.
  RepositoryState(Value value) : value_(value) {}

  [[nodiscard]] Value value() const { return value_; }
  [[nodiscard]] std::string_view name() const;

  // The command-argument form: one of the seven names exactly, or an object
  // whose single key is a name and whose value is null.
  static std::expected<RepositoryState, std::string> from_json(const Json& value);

  friend bool operator==(const RepositoryState&, const RepositoryState&) = default;

 private:
  Value value_ = Clean;
};

struct RemoteSummary {
  std::string name;
  std::optional<std::string> fetch_url;
  std::optional<std::string> push_url;
  friend bool operator==(const RemoteSummary&, const RemoteSummary&) = default;
};

struct RepositorySummary {
  std::string name;
  std::filesystem::path path;
  std::optional<std::filesystem::path> worktree_path;
  std::filesystem::path git_directory;
  std::filesystem::path git_common_directory;
  HeadState head;
  std::uint64_t branches = 0;
  std::uint64_t tags = 0;
  bool is_bare = false;
  RepositoryState repository_state;
  std::vector<RemoteSummary> remotes;
};

// Where a repository lives: all an action needs that works in its folders and
// reads its state itself (the working-tree actions).
struct RepositoryPlace {
  std::filesystem::path path;  // the working tree's root, or a bare repository's folder
  std::optional<std::filesystem::path> worktree_path;
  std::filesystem::path git_directory;
  std::filesystem::path git_common_directory;
  bool is_bare = false;
  friend bool operator==(const RepositoryPlace&, const RepositoryPlace&) = default;
};

struct RecentRepository {
  std::filesystem::path path;
  std::string name;
  bool available = false;
  std::optional<RepositorySummary> repository;  // present exactly when available
};

struct WorktreeSummary {
  std::filesystem::path path;
  std::string name;
  std::optional<std::string> head;
  std::optional<std::string> branch;
  std::optional<std::string> source_branch;
  bool bare = false;
  bool detached = false;
  bool prunable = false;
  bool stale = false;
};

// A saved tab whose repository is there but could not be read: it stays a
// tab, with why.
struct UnreadableRepository {
  std::filesystem::path path;
  std::string name;
  std::string reason;
};

struct BootstrapPayload {
  std::optional<RepositorySummary> current_repository;
  std::vector<RepositorySummary> open_repositories;
  std::vector<RecentRepository> recent_repositories;
  std::vector<UnreadableRepository> unreadable_repositories;
};

struct OpenRepositoryPayload {
  RepositorySummary current_repository;
  std::vector<RecentRepository> recent_repositories;
  // What the user is told on opening it: settings of the repository's own
  // that reach outside it (a working tree that is another repository's).
  std::vector<std::string> notices;
};

struct CloneRepositoryResult {
  RepositorySummary repository;
  std::string output;
};

// A path as its JSON string, or the invalid-UTF-8 text.
std::expected<Json, std::string> path_json(const std::filesystem::path& path);

std::expected<Json, std::string> write_json(const RepositorySummary& summary);
std::expected<Json, std::string> write_json(const RecentRepository& recent);
std::expected<Json, std::string> write_json(const std::vector<RecentRepository>& recents);
std::expected<Json, std::string> write_json(const WorktreeSummary& worktree);
std::expected<Json, std::string> write_json(const std::vector<WorktreeSummary>& worktrees);
std::expected<Json, std::string> write_json(const BootstrapPayload& payload);
std::expected<Json, std::string> write_json(const OpenRepositoryPayload& payload);
std::expected<Json, std::string> write_json(const CloneRepositoryResult& result);
Json write_json(const HeadState& head);
Json write_json(const RemoteSummary& remote);

}  // namespace quorvanta::repository
