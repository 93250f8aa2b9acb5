/*
 * Protects a stash commit while its entry is being renamed. keep_for_rename writes a record of the
 * commit and its message, then points a reference at the commit; stop_keeping removes the two in
 * the opposite order. The reference is thus the last thing made and the first removed, so a stop
 * at any point between leaves at worst a record without a reference, which restore_stopped_rename
 * ignores. When both are found and agree, restoring puts the commit back in the stash list if it
 * is gone from there and then cleans up.
 */
#include "stash_actions/rename_keeper.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "app_diagnostics/app_diagnostics.hpp"
#include "git_command/automatic_settings.hpp"
#include "git_command/output_format.hpp"
#include "git_command/git_command.hpp"
#include "stash_actions/git_reads.hpp"
#include "support/files.hpp"
#include "support/json.hpp"

namespace quorvanta::stash_actions {
namespace {

using repository::RepositoryError;

// A record is a commit id and a stash message; anything larger is not one
// this program wrote.
constexpr std::size_t kMostRecordBytes = 1u << 20;

// The commit ties the record to the keeping reference; the message is what the stash is stored
// under if it has to be put back.
struct RenameRecord {
  std::string commit;
  std::string message;
};

// Work of the program's own: the repository's hooks and configured programs
// stay off, for the writes too.
std::expected<std::string, RepositoryError> run_own_git(const std::filesystem::path& repository,
                                                        const std::vector<std::string>& arguments) {
  auto git = git_command::command();
  if (!git) return std::unexpected(std::move(git.error()));
  // Calling front() on an empty list would be undefined, so that case passes an empty name.
  const std::string_view name = arguments.empty() ? std::string_view{} : arguments.front();
  if (auto applied = git_command::settings_for_origin(*git, repository, name); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  git_command::apply_output_format(*git, arguments);
  // Git takes its own options, such as -C, only ahead of the command name, so the caller's
  // arguments go last.
  git->arg("-C").arg(repository.native());
  for (const auto& argument : arguments) git->arg(argument);
  auto output = support::run_process(*git);
  if (!output) return std::unexpected(RepositoryError::git_failed(output.error()));
  // A failure carries both output streams as its text, while a success returns standard output
  // alone, so warnings cannot be read as data.
  if (!output->status.success()) {
    return std::unexpected(RepositoryError::git_failed(
        git_command::combined_output_bytes(output->stdout_bytes, output->stderr_bytes)));
  }
  return std::move(output->stdout_bytes);
}

// The commit the keeping reference names, by its exact name (a pattern
// would match names below it too); empty without the reference.
std::expected<std::string, RepositoryError> kept_commit(const std::filesystem::path& repository) {
  // for-each-ref succeeds with no output when nothing matches, which keeps "no reference" apart
  // from a Git failure.
  auto listed = run_own_git(repository, {"for-each-ref", "--format=%(refname) %(objectname)",
                                         "refs/quorvanta/"});
  if (!listed) return std::unexpected(std::move(listed.error()));
  // The space closes the name: a reference whose name merely begins with the keeper's has another
  // character there and does not match.
  const auto prefix = std::string(kRenameKeeper) + ' ';
  for (const auto line : detail::split_lines(*listed)) {
    if (line.starts_with(prefix)) return std::string(line.substr(prefix.size()));
  }
  return std::string();
}

// The record, or why there is none that this program wrote.
std::expected<RenameRecord, std::string> read_record(const std::filesystem::path& common_directory) {
  const auto path = rename_record_path(common_directory);
  // Asks for one byte above the limit so that a file that is too long can be noticed: 1048576
  // bytes pass, while a longer file yields 1048577 and is rejected instead of being parsed cut
  // off.
  auto text = support::files::read_head(path, kMostRecordBytes + 1);
  if (!text) return std::unexpected("no record of a rename begun here (" + text.error() + ")");
  if (text->size() > kMostRecordBytes) return std::unexpected(std::string("the record is too large"));
  auto json = support::json::parse_strict(*text);
  if (!json || !json->is_object()) return std::unexpected(std::string("the record is no JSON object"));
  auto commit = support::json::field<std::string>(*json, "commit");
  auto message = support::json::field<std::string>(*json, "message");
  if (!commit || !message) return std::unexpected(std::string("the record lacks its commit or message"));
  return RenameRecord{std::move(*commit), std::move(*message)};
}

// Removes the record while it names `commit`: one naming another commit
// belongs to a rename begun since.
void forget_record(const std::filesystem::path& common_directory, const std::string& commit) {
  const auto record = read_record(common_directory);
  // A record that cannot be read is left in place as well, since nothing shows that it belongs to
  // this commit.
  if (!record || record->commit != commit) return;
  // A record that is already gone counts as removed. Other failures are only logged, because a
  // record without its reference has no effect on restoring.
  if (::unlink(rename_record_path(common_directory).c_str()) != 0 && errno != ENOENT) {
    app_diagnostics::log("stash_rename_record",
                         fmt::format("not removed reason={}", support::system_error_text(errno)));
  }
}

}  // namespace

// Linked worktrees share the common directory, as they share the stash list and the keeping
// reference, so a rename begun in one can be restored from another.
std::filesystem::path rename_record_path(const std::filesystem::path& common_directory) {
  return common_directory / "quorvanta" / "stash-rename.json";
}

// Has to run before the stash's entry is dropped, because from then on the reference is what keeps
// the commit reachable. The record comes first: a reference without a matching record would be
// declined by restore_stopped_rename.
std::expected<void, RepositoryError> keep_for_rename(const repository::RepositorySummary& summary,
                                                     const std::string& commit,
                                                     const std::string& message) {
  const auto path = rename_record_path(summary.git_common_directory);
  if (auto created = support::files::create_directories(path.parent_path()); !created) {
    return std::unexpected(RepositoryError::refused(std::move(created.error())));
  }
  Json record = Json::object();
  record["commit"] = commit;
  record["message"] = message;
  // The process id in the name, as in stash-rename.json.4711.tmp, keeps two running processes from
  // writing the same temporary file.
  auto temporary = path;
  temporary += fmt::format(".{}.tmp", ::getpid());
  if (auto written =
          support::files::write_replacing(path, temporary, support::json::to_compact_text(record));
      !written) {
    return std::unexpected(RepositoryError::refused(std::move(written.error())));
  }
  const std::string keeper(kRenameKeeper);
  // Git by default keeps no reflog for a reference outside the usual places such as branches, so
  // --create-reflog is needed for the message to be logged.
  if (auto kept = git_command::run_operation(
          summary.path, {"update-ref", "--create-reflog", "-m", message, keeper, commit});
      !kept) {
    // Without the reference the record serves no purpose; it is removed only if it still names
    // this commit.
    forget_record(summary.git_common_directory, commit);
    return std::unexpected(std::move(kept.error()));
  }
  return {};
}

// The reference goes first. If it cannot be deleted, the record stays too, so the pair still
// matches and a later restore can finish the cleanup. The caller is not told of a failure.
void stop_keeping(const repository::RepositorySummary& summary, const std::string& commit) {
  // Deleted only while it still names the commit it kept.
  if (!git_command::run_operation(summary.path,
                                  {"update-ref", "-d", std::string(kRenameKeeper), commit})) {
    return;
  }
  forget_record(summary.git_common_directory, commit);
}

// Can be repeated after a stop at any step. If an earlier run stored the stash but did not delete
// the reference, the next one finds the commit in the list, does not store it again and only
// cleans up.
std::expected<void, RepositoryError> restore_stopped_rename(
    const repository::RepositorySummary& summary) {
  const auto& repository = summary.path;
  auto kept = kept_commit(repository);
  if (!kept) return std::unexpected(std::move(kept.error()));
  const auto& commit = *kept;
  if (commit.empty()) return {};

  // Only a rename begun here: a reference that came by fetch or clone (or
  // one whose record names another commit) is not stored nor deleted.
  const auto record = read_record(summary.git_common_directory);
  if (!record || record->commit != commit) {
    app_diagnostics::log(
        "stash_rename_declined",
        fmt::format("reference={} commit={} reason={}", kRenameKeeper, commit,
                    record ? "the record names another commit" : record.error()));
    return {};
  }

  // The rename may have stopped before the old entry was dropped or after the new one was stored.
  // In both cases the commit is still listed and keeps the message it has there.
  auto listed = run_own_git(repository, {"stash", "list", "--format=%H"});
  if (!listed) return std::unexpected(std::move(listed.error()));
  const auto lines = detail::split_lines(*listed);
  const bool in_list = std::ranges::find(lines, std::string_view(commit)) != lines.end();
  if (!in_list) {
    // A failure returns before the reference and the record are touched, so the commit stays
    // reachable and the next call can try again. A stored stash becomes the newest entry, whatever
    // its place was before.
    if (auto stored = run_own_git(repository, {"stash", "store", "-m", record->message, commit});
        !stored) {
      return std::unexpected(std::move(stored.error()));
    }
  }
  // Deleted only while it still names the commit it kept.
  if (auto deleted = run_own_git(repository, {"update-ref", "-d", std::string(kRenameKeeper), commit});
      !deleted) {
    return std::unexpected(std::move(deleted.error()));
  }
  // Comes after the reference is gone, the same order as in stop_keeping.
  forget_record(summary.git_common_directory, commit);
  app_diagnostics::log("stash_rename_restored",
                       in_list ? "outcome=already_listed" : "outcome=stored_again");
  return {};
}

}  // namespace quorvanta::stash_actions
