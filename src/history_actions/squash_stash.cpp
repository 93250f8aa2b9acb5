/*
 * Puts local changes into a Git stash before a history action and brings that same stash back
 * afterwards. The two halves are linked by a small JSON file in the Git directory that names the
 * stash commit, the checkout and the action. save_for_action writes it once the stash exists and
 * refuses to start while an earlier one is still there; restore_squash_stash does nothing without
 * it. A restore during an unfinished Git operation returns success and keeps the file, so it has
 * to be called again once the repository is clean.
 */
#include "history_actions/squash_stash.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "git_command/git_command.hpp"
#include "repository/inspection.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/observations.hpp"
#include "undo_actions/recorders.hpp"

namespace quorvanta::history_actions::squash_stash {
namespace {

constexpr std::string_view kStateFile = "quorvanta/squash-stash.json";
constexpr std::string_view kOutstanding =
    "local changes from a previous history action still need to be restored before starting "
    "another history action";
constexpr std::string_view kRestoredDetail =
    "Restored the exact history-action auto-stash with --index and validated its staged tree "
    "when the HEAD tree was unchanged.";

Result<std::string> trimmed_run(const std::filesystem::path& repository,
                                const std::vector<std::string>& arguments) {
  auto output = git_command::run_stdout(repository, arguments);
  if (!output) return std::unexpected(std::move(output.error()));
  return std::string(support::utf8::trim(*output));
}

// The stash `refs/stash` names now; none when there is no stash.
std::optional<std::string> newest_stash(const std::filesystem::path& repository) {
  auto id = trimmed_run(repository, {"rev-parse", "--verify", "--quiet", "refs/stash"});
  if (!id || id->empty()) return std::nullopt;
  return *id;
}

// lstat does not follow links, so a dangling symlink at this path counts as present as well.
bool anything_at(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

Result<void> write_state_file(const std::filesystem::path& path, const SquashStash& stash) {
  auto temporary = path;
  temporary += ".tmp";
  if (auto written = support::files::write_replacing(path, temporary, write_state(stash));
      !written) {
    return std::unexpected(io_error(written.error()));
  }
  return {};
}

Result<void> remove_state_file(const std::filesystem::path& path) {
  // A file that is already gone counts as removed.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(io_error(support::system_error_text(errno)));
  }
  return {};
}

}  // namespace

std::string_view squash_action() { return "squash"; }

RepositoryError io_error(std::string text) { return RepositoryError::refused(std::move(text)); }

std::string write_state(const SquashStash& stash) {
  Json json = Json::object();
  json["commit"] = stash.commit;
  json["checkout"] = stash.checkout;
  json["action"] = stash.action;
  return support::json::to_compact_text(json);
}

std::expected<SquashStash, std::string> read_state(std::string_view text) {
  auto json = support::json::parse_strict(text);
  if (!json) return std::unexpected(std::move(json.error()));
  if (!json->is_object()) return std::unexpected(std::string("expected a JSON object"));
  SquashStash stash;
  auto commit = support::json::field<std::string>(*json, "commit");
  if (!commit) return std::unexpected(std::move(commit.error()));
  auto checkout = support::json::field<std::string>(*json, "checkout");
  if (!checkout) return std::unexpected(std::move(checkout.error()));
  // A record without an action is read as one saved for a squash.
  auto action =
      support::json::field<std::string>(*json, "action", std::string(squash_action()));
  if (!action) return std::unexpected(std::move(action.error()));
  return SquashStash{std::move(*commit), std::move(*checkout), std::move(*action)};
}

Result<std::filesystem::path> state_path(const std::filesystem::path& repository) {
  // Git is asked for the location because a linked worktree has a Git directory of its own. The
  // answer may be relative to the directory Git ran in, which is why it is joined to the
  // repository path below.
  auto printed = trimmed_run(repository, {"rev-parse", "--git-path", std::string(kStateFile)});
  if (!printed) return std::unexpected(std::move(printed.error()));
  std::filesystem::path path(*printed);
  return path.is_absolute() ? path : repository / path;
}

Result<void> save_for_action(const RepositorySummary& repository, std::string_view action) {
  const auto& root = repository.path;
  auto path = state_path(root);
  if (!path) return std::unexpected(std::move(path.error()));
  if (anything_at(*path)) return std::unexpected(refusal(std::string(kOutstanding)));
  auto dirty = working_tree_paths(root);
  if (!dirty) return std::unexpected(std::move(dirty.error()));
  // With nothing to stash no file is written, so the later restore finds none and returns at once.
  if (dirty->empty()) return {};
  if (auto created = support::files::create_directories(path->parent_path()); !created) {
    return std::unexpected(io_error(created.error()));
  }

  // Must be read before the push: comparing it with refs/stash afterwards is how a new stash is
  // told from one the user already had.
  const auto previous = newest_stash(root);
  auto pushed = git_command::run_operation(
      root, {"stash", "push", "--include-untracked", "-m",
             fmt::format("Quorvanta auto-stash before {}", action)});
  if (!pushed) return std::unexpected(std::move(pushed.error()));
  // Only a moved refs/stash is a stash of ours; Git may succeed without one
  // (changes it cannot stash, such as a modified submodule).
  const auto created = newest_stash(root);
  if (!created || created == previous) {
    return std::unexpected(refusal(
        fmt::format("could not identify the {} auto-stash; {} was not performed", action, action)));
  }

  const SquashStash stash{*created, undo_actions::checked_out_ref(repository),
                          std::string(action)};
  // The stash already exists here, so a failed write leaves changes that no record points to; the
  // error names the stash commit so they can be found by hand.
  if (auto written = write_state_file(*path, stash); !written) {
    return std::unexpected(
        refusal(fmt::format("could not save history-action recovery state; local changes remain "
                            "in auto-stash {}: {}",
                            stash.commit, written.error().detail())));
  }
  // A push can take some changes and leave others. The action needs a clean tree, so it is
  // refused, while the stash and its record both stay.
  auto remaining = working_tree_paths(root);
  if (!remaining) return std::unexpected(std::move(remaining.error()));
  if (!remaining->empty()) {
    return std::unexpected(refusal(fmt::format(
        "some local changes could not be stashed; {} was not performed and auto-stash {} was "
        "retained",
        action, stash.commit)));
  }
  return {};
}

Result<void> restore_squash_stash(const std::filesystem::path& repository) {
  auto path = state_path(repository);
  if (!path) return std::unexpected(std::move(path.error()));
  if (!anything_at(*path)) return {};
  auto text = support::files::read_all(*path);
  if (!text) return std::unexpected(io_error(text.error()));
  auto stash = read_state(*text);
  if (!stash) {
    return std::unexpected(
        refusal("invalid history-action auto-stash recovery state: " + stash.error()));
  }
  auto summary = repository::open_repository(repository);
  if (!summary) return std::unexpected(std::move(summary.error()));
  // The changes cannot go back in the middle of a rebase or merge; the file is kept so that a
  // later call can finish the job.
  if (summary->repository_state != repository::RepositoryState::Clean) return {};

  // Gives up on the automatic restore: the stash is kept and named in the error, and the file is
  // removed so that it no longer blocks the next history action.
  const auto retained = [&]() -> Result<void> {
    if (auto removed = remove_state_file(*path); !removed) return removed;
    return std::unexpected(refusal(
        fmt::format("local changes remain in auto-stash {}; restore it on the original checkout "
                    "after finishing the current changes",
                    stash->commit)));
  };
  // The changes belong to the checkout they were taken from, so after a switch they are not
  // applied here.
  if (undo_actions::checked_out_ref(*summary) != stash->checkout) return retained();
  auto dirty = working_tree_paths(summary->path);
  if (!dirty) return std::unexpected(std::move(dirty.error()));
  if (!dirty->empty()) return retained();
  // Removed before the apply, so a failed apply is not repeated by the next call on a tree that
  // may be partly restored. From here on the error texts and Git's stash list are what lead back
  // to the changes.
  if (auto removed = remove_state_file(*path); !removed) return removed;

  const auto& root = summary->path;
  if (auto applied = git_command::run_operation(root, {"stash", "apply", "--index", stash->commit});
      !applied) {
    return std::unexpected(refusal(fmt::format(
        "could not restore local changes with their staged state; auto-stash {} was retained for "
        "manual recovery: {}",
        stash->commit, applied.error().message())));
  }
  // A stash is a commit whose first parent is the HEAD it was made on and whose second parent
  // holds the index, so ^1 gives the old base and ^2 the staged state.
  auto base_tree = trimmed_run(root, {"rev-parse", stash->commit + "^1^{tree}"});
  if (!base_tree) return std::unexpected(std::move(base_tree.error()));
  auto head_tree = trimmed_run(root, {"rev-parse", "HEAD^{tree}"});
  if (!head_tree) return std::unexpected(std::move(head_tree.error()));
  auto index_tree = trimmed_run(root, {"rev-parse", stash->commit + "^2^{tree}"});
  if (!index_tree) return std::unexpected(std::move(index_tree.error()));
  // The staged state can be compared only while HEAD has the tree the stash was made on, as after
  // a squash that kept its tree. On a different tree the restored index includes HEAD's new
  // content and would differ even when the apply went well.
  if (*head_tree == *base_tree) {
    auto written = git_command::run_operation(root, {"write-tree"});
    if (!written) return std::unexpected(std::move(written.error()));
    if (support::utf8::trim(*written) != *index_tree) {
      return std::unexpected(refusal(
          fmt::format("the restored staged state did not match the saved index; auto-stash {} "
                      "was retained for manual recovery",
                      stash->commit)));
    }
  }
  // The drop works by position, so it runs only while this stash is still the newest; if another
  // was pushed on top, stash@{0} would be the wrong one, and ours stays in the list.
  if (newest_stash(root) == stash->commit) {
    if (auto dropped = git_command::run_operation(root, {"stash", "drop", "stash@{0}"}); !dropped) {
      return std::unexpected(std::move(dropped.error()));
    }
  }
  auto git = git_command::command();
  if (!git) return std::unexpected(std::move(git.error()));
  // Only "rebase" has a capability name of its own; other actions are noted under the squash one.
  tool_compatibility::record_agent_capability(
      "git", support::utf8::path_text(git->program),
      stash->action == "rebase" ? "git_rebase_autostash" : "git_squash_autostash", "supported",
      std::string(kRestoredDetail));
  return {};
}

}  // namespace quorvanta::history_actions::squash_stash
