/*
 * Answers a request for the blame of a line range with one run of `git blame`. The query checks
 * the range and the revision name before it starts any work, resolves the revision to a commit id,
 * builds and runs the command, and parses the porcelain output into the payload. Each step that
 * fails returns its own RepositoryError at once, so the later steps can rely on the earlier ones.
 * Nothing is kept between calls.
 */
#include "commit_details/blame.hpp"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "commit_details/git.hpp"
#include "git_command/bounded_read.hpp"
#include "git_command/automatic_settings.hpp"
#include "git_command/output_format.hpp"
#include "git_command/git_command.hpp"
#include "support/utf8.hpp"

namespace quorvanta::commit_details::patch {
namespace {

// `--no-textconv`: the repository's own textconv is replaced by one that
// shows the content as it is, which is what Git reads without any, without
// starting a program for every version of the file.
std::vector<std::string> blame_arguments(std::uint64_t first, std::uint64_t last,
                                         std::string_view revision, std::string_view path) {
  // `-L` takes both ends in one argument: 10 and 12 become "10,12". The `--` keeps a path that
  // starts with a dash, or reads like a revision, from being taken for anything but a path.
  return {"blame",
          "--no-textconv",
          "--follow",
          "--line-porcelain",
          "-L",
          std::to_string(first) + "," + std::to_string(last),
          std::string(revision),
          "--",
          std::string(path)};
}

// Git's own words when it failed with some; otherwise how the run ended, so
// that a failure is never "Git failed: " with nothing after it.
RepositoryError blame_failure(const support::ProcessOutput& output) {
  if (!support::utf8::trim(output.stderr_bytes).empty()) return git::git_failure(output.stderr_bytes);
  if (output.status.signal) {
    return RepositoryError::git_failed(
        fmt::format("git blame was ended by signal {}", *output.status.signal));
  }
  // The -1 is shown only when the run reports neither a signal nor an exit code.
  return RepositoryError::git_failed(fmt::format("git blame exited with status {} and said nothing",
                                                 output.status.code.value_or(-1)));
}

}  // namespace

void to_json(Json& json, const LineBlamePayload& payload) {
  json = Json::object();
  json["contractVersion"] = 1;
  json["generation"] = payload.generation;
  json["revision"] = payload.revision;
  json["path"] = payload.path;
  json["lines"] = payload.lines;
}

std::expected<void, RepositoryError> check_blame_range(std::uint64_t start_line,
                                                       std::uint64_t end_line) {
  // The tests depend on their order: the unsigned subtraction is reached only once start <= end
  // holds, so it cannot wrap. The difference is one less than the number of lines, hence `>=`: 1
  // to 2001 gives 2000 and passes, 1 to 2002 gives 2001 and is refused.
  if (start_line == 0 || start_line > end_line || end_line - start_line >= kMaxBlameLines) {
    return std::unexpected(RepositoryError::refused("invalid blame line range"));
  }
  return {};
}

std::expected<LineBlamePayload, RepositoryError> query_line_blame_in_repository(
    const std::filesystem::path& repository, std::string_view revision, std::string_view file_path,
    std::uint64_t start_line, std::uint64_t end_line, std::uint64_t generation) {
  if (auto valid = check_blame_range(start_line, end_line); !valid)
    return std::unexpected(valid.error());
  if (auto valid = git::check_revision_name(revision); !valid)
    return std::unexpected(valid.error());
  // The blame runs on this id and the payload returns the same id, so the answer names the commit
  // that was really blamed even if a branch moves meanwhile.
  auto resolved = git::resolve_commit_with_parents(repository, revision);
  if (!resolved) return std::unexpected(resolved.error());

  auto spec = git_command::command();
  if (!spec) return std::unexpected(spec.error());
  spec->working_directory = repository;
  if (auto applied = git_command::settings_for_origin(*spec, repository, "blame"); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  auto arguments = blame_arguments(start_line, end_line, resolved->id, file_path);
  // Has to see the arguments before the loop below moves the strings out of the vector.
  git_command::apply_output_format(*spec, arguments);
  for (auto& argument : arguments) spec->arg(std::move(argument));
  auto output = support::run_process(*spec);
  if (!output)
    return std::unexpected(
        RepositoryError::git_failed("could not run git blame: " + output.error()));
  // A blame stopped for making no progress says why, not "Git failed: ".
  if (output->stuck) return std::unexpected(git_command::stuck_run(repository, "blame", output->waited_on));
  if (!output->status.success()) return std::unexpected(blame_failure(*output));

  std::unordered_set<std::uint64_t> wanted;
  for (auto line = start_line; line <= end_line; ++line) wanted.insert(line);
  // The id can be moved out here because blame_arguments took its own copy.
  return LineBlamePayload{
      generation, std::move(resolved->id), std::string(file_path),
      parse_line_blame(support::utf8::decode_lossy(output->stdout_bytes), wanted)};
}

}  // namespace quorvanta::commit_details::patch
