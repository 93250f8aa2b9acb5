/*
 * Runs Git as a child process and turns what it prints into commit summaries and line counts. One
 * path lists a slice of the history with `git log` and hands the output to the commit parser. The
 * other takes commits already listed, deals their ids out to parallel `git show` runs, parses each
 * run's output into a map of its own, and writes the merged counts back on the calling thread. The
 * runs share no result, only the path callback, which is therefore entered from several threads.
 */
#include "history/cli_commits.hpp"

#include <algorithm>
#include <functional>
#include <future>
#include <thread>

#include "git_command/git_command.hpp"
#include "git_command/run_origin.hpp"
#include "history/commit_parsing.hpp"
#include "support/decimal.hpp"
#include "support/revision_text.hpp"
#include "support/utf8.hpp"

namespace quorvanta::history {
namespace {

// A count line holds tabs, so it can never be taken for a commit line.
bool is_commit_line(std::string_view line) {
  return line.size() == 40 && std::ranges::all_of(line, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// "<added>\t<deleted>\t<path>"; "-" counts of a binary file add nothing.
struct CountLine {
  // Empty unless both numbers parse.
  std::optional<LineCounts> counts;
  // Set whenever there is a second tab, even if the counts are not numbers. It is a view into the
  // parsed line and lives no longer than that text.
  std::optional<std::string_view> path;
};

// "12\t3\tsrc/a.cpp" gives counts 12 and 3 and the path; "-\t-\tlogo.png" gives the path alone; a
// line without a tab gives neither.
CountLine count_line(std::string_view line) {
  CountLine parsed;
  const auto tab = line.find('\t');
  if (tab == std::string_view::npos) return parsed;
  const auto added_text = line.substr(0, tab);
  auto deleted_text = line.substr(tab + 1);
  const auto second_tab = deleted_text.find('\t');
  if (second_tab != std::string_view::npos) parsed.path = deleted_text.substr(second_tab + 1);
  // The path has to be taken before this cut. Without a second tab the position is npos and the
  // text stays whole.
  deleted_text = deleted_text.substr(0, second_tab);
  const auto added = support::decimal::parse_unsigned(added_text);
  const auto deleted = support::decimal::parse_unsigned(deleted_text);
  if (added && deleted) parsed.counts = LineCounts{*added, *deleted};
  return parsed;
}

int octal_digit(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

using StatsOutput = std::unordered_map<std::string, LineCounts>;

// The counts of some commits from one `git show --numstat` against first parents.
std::expected<StatsOutput, RepositoryError> read_commit_stats(const std::filesystem::path& repository,
                                                              const std::vector<std::string>& ids,
                                                              const CountedPath& counted_path) {
  // The parser depends on these options: %H prints the line that opens each commit, --first-parent
  // gives a merge one comparison instead of none or several, and --no-renames prints plain paths
  // rather than "old => new" forms.
  std::vector<std::string> arguments = {"show",          "--no-walk",    "--first-parent",
                                        "--root",        "--numstat",    "--format=%H",
                                        "--no-renames",  "--no-ext-diff", "--no-color",
                                        "--no-show-signature"};
  arguments.insert(arguments.end(), ids.begin(), ids.end());
  arguments.emplace_back("--");
  auto output = git_command::output_with_env(repository, arguments, {});
  if (!output) return std::unexpected(std::move(output.error()));
  if (auto checked = ensure_git_success(*output); !checked) return std::unexpected(checked.error());
  return parse_commit_stats(output->stdout_bytes, counted_path);
}

}  // namespace

std::expected<std::vector<CommitSummary>, RepositoryError> collect_cli_raw_commits(
    const std::filesystem::path& repository, const std::vector<HistoryRoot>& roots,
    std::uint64_t offset, std::uint64_t count, const ReferenceLabelMap& labels) {
  std::vector<std::string> arguments = {"log",
                                        "--date-order",
                                        "--no-show-signature",
                                        "--encoding=UTF-8",
                                        "--format=" + std::string(kLogFormat),
                                        "--skip=" + std::to_string(offset),
                                        "--max-count=" + std::to_string(count)};
  for (const auto& root : roots) {
    // Root names stand among the options on the command line, so one that reads like an option is
    // refused before Git is started.
    if (auto refusal = support::revision_text::option_like_revision(root.full_name)) {
      return std::unexpected(RepositoryError::refused(std::move(*refusal)));
    }
    arguments.push_back(root.full_name);
  }
  // Revisions end here, so a file named like one cannot make them ambiguous.
  arguments.emplace_back("--");
  auto output = git_command::output_with_env(repository, arguments, {});
  if (!output) return std::unexpected(std::move(output.error()));
  if (auto checked = ensure_git_success(*output); !checked) return std::unexpected(checked.error());
  return parse_commits(output->stdout_bytes, labels);
}

std::string unquoted_path(std::string_view printed) {
  // The size test keeps a lone quote, which both starts and ends with one, from being cut to a
  // negative length.
  if (printed.size() < 2 || !printed.starts_with('"') || !printed.ends_with('"')) {
    return std::string(printed);
  }
  const auto inner = printed.substr(1, printed.size() - 2);
  std::string path;
  for (std::size_t at = 0; at < inner.size(); ++at) {
    // A backslash with nothing after it is kept as an ordinary character.
    if (inner[at] != '\\' || at + 1 == inner.size()) {
      path.push_back(inner[at]);
      continue;
    }
    const char escaped = inner[++at];
    // Three octal digits make one byte, not one character: \303\251 becomes 195 and 169, the two
    // UTF-8 bytes of é. The bound leaves room for the two digits after the current one.
    if (at + 2 < inner.size() && octal_digit(escaped) >= 0 && octal_digit(inner[at + 1]) >= 0 &&
        octal_digit(inner[at + 2]) >= 0) {
      path.push_back(static_cast<char>(octal_digit(escaped) * 64 + octal_digit(inner[at + 1]) * 8 +
                                       octal_digit(inner[at + 2])));
      // Stops on the third digit; the loop's own increment steps past it.
      at += 2;
      continue;
    }
    switch (escaped) {
      case 'a': path.push_back('\a'); break;
      case 'b': path.push_back('\b'); break;
      case 't': path.push_back('\t'); break;
      case 'n': path.push_back('\n'); break;
      case 'v': path.push_back('\v'); break;
      case 'f': path.push_back('\f'); break;
      case 'r': path.push_back('\r'); break;
      default: path.push_back(escaped); break;  // \" and \\ stand for themselves
    }
  }
  return path;
}

std::unordered_map<std::string, LineCounts> parse_commit_stats(std::string_view output,
                                                               const CountedPath& counted_path) {
  // Must outlive the loop: the lines and the current id are views into it.
  const auto text = support::utf8::decode_lossy(output);
  std::unordered_map<std::string, LineCounts> counts;
  // Stays valid as the map grows, since an unordered_map never moves its elements on a rehash.
  LineCounts* current = nullptr;
  std::string_view current_id;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const auto line = support::utf8::trim(rest.substr(0, end));
    // The last line needs its own case: npos + 1 wraps to 0, which would start the text over
    // without end.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.empty()) continue;
    if (is_commit_line(line)) {
      // A commit with no count lines still gets an entry of zeros, and a repeated id adds to its
      // first entry.
      current = &counts.try_emplace(std::string(line)).first->second;
      current_id = line;
      continue;
    }
    if (current == nullptr) continue;
    const auto counted = count_line(line);
    if (counted.counts) {
      current->added += counted.counts->added;
      current->deleted += counted.counts->deleted;
    }
    if (counted.path && counted_path) counted_path(current_id, unquoted_path(*counted.path));
  }
  return counts;
}

// Rounds up by size, then takes the smaller of that and the processor count: 100 commits ask for
// 115 / 16 = 7 chunks, but get 4 on 4 processors. The clamp lifts zero commits to one chunk.
std::size_t stats_chunk_count(std::size_t commits) {
  // The library may report 0 when the processor count is unknown.
  const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t by_size = (commits + kMinCommitsPerChunk - 1) / kMinCommitsPerChunk;
  return std::clamp<std::size_t>(std::min(threads, by_size), 1, kMaxStatsChunks);
}

std::expected<void, RepositoryError> populate_cli_commit_stats(
    const std::filesystem::path& repository, std::span<CommitSummary> commits,
    const CountedPath& counted_path) {
  if (commits.empty()) return {};
  // Commits are dealt out in turn, so a chunk rarely holds several of the
  // page's large merges.
  const std::size_t chunk_count = stats_chunk_count(commits.size());
  // Not changed once the runs start, because they hold references to its elements. It is declared
  // before the futures, whose destructors wait for their runs, so it outlives them on every way
  // out.
  std::vector<std::vector<std::string>> chunks(chunk_count);
  for (std::size_t index = 0; index < commits.size(); ++index) {
    chunks[index % chunk_count].push_back(commits[index].id);
  }
  std::vector<std::future<std::expected<StatsOutput, RepositoryError>>> runs;
  for (std::size_t chunk = 1; chunk < chunk_count; ++chunk) {
    runs.push_back(std::async(std::launch::async, git_command::carry_origin(&read_commit_stats),
                              std::cref(repository), std::cref(chunks[chunk]),
                              std::cref(counted_path)));
  }
  std::vector<std::expected<StatsOutput, RepositoryError>> outputs;
  // The first chunk runs on this thread, so a single chunk starts no other thread.
  outputs.push_back(read_commit_stats(repository, chunks.front(), counted_path));
  for (auto& run : runs) outputs.push_back(run.get());

  std::unordered_map<std::string, LineCounts> counts;
  for (auto& output : outputs) {
    // The first failure in chunk order is returned before any commit has been written to, so the
    // counts are filled from all runs or not at all.
    if (!output) return std::unexpected(std::move(output.error()));
    counts.merge(*output);
  }
  for (auto& commit : commits) {
    if (const auto found = counts.find(commit.id); found != counts.end()) {
      commit.additions = found->second.added;
      commit.deletions = found->second.deleted;
    }
  }
  return {};
}

}  // namespace quorvanta::history
