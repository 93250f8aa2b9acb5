/*
 * Asks Git small questions by running it with a fixed argument list and turning its standard
 * output into ids, paths or commit records. Single answers go through a helper that strips the
 * line end, while listings are cut into lines by one shared splitter and then parsed. Revisions
 * that begin an argument are checked for option-like text first, so a refusal comes back before
 * Git is started. Errors travel as the unexpected side of the result, and no state is kept between
 * calls.
 */
#include "history_actions/readers.hpp"

#include <utility>

#include "git_command/git_command.hpp"
#include "repository/inspection.hpp"
#include "support/revision_text.hpp"

namespace quorvanta::history_actions {
namespace {

constexpr std::string_view kBareRefusal = "bare repositories do not support history actions";
constexpr std::string_view kBusyRefusal =
    "finish or abort the current Git operation before changing history";
constexpr std::string_view kRebasePreviewFailure = "unexpected Git rebase commit preview output";

// One printed id without its line end.
std::string single_line(std::string output) {
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return output;
}

// Only trailing line ends are removed, so "abc\n" gives "abc". Output that is empty is a success
// with an empty string, which is how a commit without a message yields an empty subject.
Result<std::string> stdout_line(const std::filesystem::path& repository,
                                const std::vector<std::string>& arguments) {
  auto output = git_command::run_stdout(repository, arguments);
  if (!output) return std::unexpected(std::move(output.error()));
  return single_line(std::move(*output));
}

// UTF-8 continuation bytes have the bit form 10xxxxxx. The mask keeps the top two bits: 0xA9 gives
// 0x80 and matches, while the letter 'a' (0x61) gives 0x40 and does not.
bool is_continuation_byte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

RepositoryError refusal(std::string text) { return RepositoryError::refused(std::move(text)); }

RepositoryError git_failure(std::string text) {
  return RepositoryError::git_failed(std::move(text));
}

// Stops at the first revision that looks like an option, so the order of the list decides which
// one the message is about. An empty list passes.
Result<void> refuse_option_like(std::initializer_list<std::string_view> revisions) {
  for (const auto revision : revisions) {
    if (auto option = support::revision_text::option_like_revision(revision)) {
      return std::unexpected(refusal(std::move(*option)));
    }
  }
  return {};
}

Result<RepositorySummary> history_action_repository(const std::filesystem::path& path) {
  auto summary = repository::open_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  // Tested before the state, so a bare repository gets this text whatever state it is in.
  if (summary->is_bare) return std::unexpected(refusal(std::string(kBareRefusal)));
  if (summary->repository_state != repository::RepositoryState::Clean) {
    return std::unexpected(refusal(std::string(kBusyRefusal)));
  }
  return summary;
}

Result<std::string> read_head(const std::filesystem::path& repository) {
  return stdout_line(repository, {"rev-parse", "--verify", "HEAD"});
}

Result<std::string> resolve_commit(const std::filesystem::path& repository,
                                   std::string_view revision) {
  if (auto checked = refuse_option_like({revision}); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  // The ^{commit} suffix makes Git follow an annotated tag to its commit and fail on a tree or
  // blob. With --verify, Git must find exactly one object or report an error.
  return stdout_line(repository, {"rev-parse", "--verify", std::string(revision) + "^{commit}"});
}

Result<std::string> commit_subject(const std::filesystem::path& repository,
                                   std::string_view commit) {
  if (auto checked = refuse_option_like({commit}); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  // The closing "--" makes Git read the argument before it as a revision and not as a file name.
  // Turning signatures off keeps a user's log.showSignature setting from adding lines ahead of the
  // subject.
  return stdout_line(repository, {"show", "--no-patch", "--no-show-signature", "--format=%s", std::string(commit), "--"});
}

Result<bool> is_ancestor(const std::filesystem::path& repository, std::string_view ancestor,
                         std::string_view descendant) {
  if (auto checked = refuse_option_like({ancestor, descendant}); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  // The exit code carries the answer here, and a plain "no" is a non-zero code, so the whole
  // process result is needed and not just its output.
  auto run = git_command::output_with_env(
      repository,
      {"merge-base", "--is-ancestor", std::string(ancestor), std::string(descendant)}, {});
  if (!run) return std::unexpected(std::move(run.error()));
  if (run->status.code == 0) return true;
  if (run->status.code == 1) return false;
  // Codes other than 0 and 1 mean that Git could not answer, for example 128 for an unknown
  // commit.
  return std::unexpected(
      git_failure(git_command::combined_output_bytes(run->stdout_bytes, run->stderr_bytes)));
}

// The returned views point into the caller's buffer, which must outlive them. The parsers below
// copy what they keep into strings before returning.
std::vector<std::string_view> listing_lines(std::string_view output) {
  std::vector<std::string_view> lines;
  while (!output.empty()) {
    const auto end = output.find('\n');
    auto line = output.substr(0, end);
    // A last line without a line feed has to end the loop explicitly: npos + 1 wraps to 0, so the
    // same text would be read again for ever.
    output = end == std::string_view::npos ? std::string_view{} : output.substr(end + 1);
    // A carriage return counts as part of the line end only in front of a line feed. "a\r\n\nb\r"
    // therefore gives "a" and "b\r".
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Each line holds two status characters, a space and then the path, so the path begins at index 3.
// "R  old.txt -> new.txt" first gives "old.txt -> new.txt" and then, cut after the last arrow,
// "new.txt".
std::vector<std::string> parse_dirty_paths(std::string_view output) {
  std::vector<std::string> paths;
  for (const auto line : listing_lines(output)) {
    if (line.size() < 3) continue;
    // A continuation byte at index 3 means the cut would fall inside a UTF-8 character, so the
    // line is not in the expected layout and is skipped.
    if (line.size() > 3 && is_continuation_byte(line[3])) continue;
    auto path = line.substr(3);
    if (const auto arrow = path.rfind(" -> "); arrow != std::string_view::npos) {
      path = path.substr(arrow + 4);
    }
    paths.emplace_back(path);
  }
  return paths;
}

Result<std::vector<std::string>> working_tree_paths(const std::filesystem::path& repository) {
  auto output =
      git_command::run_stdout(repository, {"status", "--porcelain", "--untracked-files=all"});
  if (!output) return std::unexpected(std::move(output.error()));
  return parse_dirty_paths(*output);
}

Result<std::vector<RebaseCommit>> parse_commit_lines(std::string_view output,
                                                     std::string_view failure) {
  std::vector<RebaseCommit> commits;
  for (const auto line : listing_lines(output)) {
    // The first separator decides the split, so a further one stays in the subject. One line
    // without it rejects the whole listing, including the commits already read.
    const auto separator = line.find('\x1f');
    if (separator == std::string_view::npos) {
      return std::unexpected(git_failure(std::string(failure)));
    }
    commits.push_back(
        {std::string(line.substr(0, separator)), std::string(line.substr(separator + 1))});
  }
  return commits;
}

Result<std::vector<RebaseCommit>> rebase_commits(const std::filesystem::path& repository,
                                                 std::string_view from, std::string_view to) {
  // Equal texts mean an empty range, so Git is not run. Two different names for one commit pass
  // this test, and Git then prints nothing, which also gives an empty list.
  if (from == to) return std::vector<RebaseCommit>{};
  // Checking `from` is enough, because both names are joined into one argument and that argument
  // starts with `from`.
  if (auto checked = refuse_option_like({from}); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  auto output = git_command::run_stdout(
      repository, {"log", "--no-show-signature", "--reverse", "--format=%H%x1f%s",
                   std::string(from) + ".." + std::string(to), "--"});
  if (!output) return std::unexpected(std::move(output.error()));
  return parse_commit_lines(*output, kRebasePreviewFailure);
}

}  // namespace quorvanta::history_actions
