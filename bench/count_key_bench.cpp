// Times the first history page of 200 commits with their line counts on a
// 100,000-file repository whose history changes a few files per commit,
// beside `git log -n 200 --numstat` of the same commits:
// - cold: a new process of this program with an empty cache folder, so
//   nothing is kept (neither the counts nor the index's folders); Git's
//   program and environment are looked up before the clock starts;
// - after an index change: in one process whose counts are kept, a file is
//   staged with new content before each page, so the count key reads the
//   index again.
// It also times the count key alone after an index change beside
// `git ls-files -z -s` (the listing it replaced).
//
//   count_key_bench <empty or reused directory> [runs]

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "git_command/git_command.hpp"
#include "history/count_attributes.hpp"
#include "history/history_page.hpp"
#include "history/kept_line_counts.hpp"
#include "support/process.hpp"
#include "timing.hpp"

namespace {
using quorvanta::bench::median;
using quorvanta::bench::timed_ms;

using namespace quorvanta;
namespace fs = std::filesystem;

constexpr int kFiles = 100'000;
constexpr int kCommits = 300;
constexpr int kFilesPerCommit = 5;
constexpr std::uint64_t kPage = 200;

// Nested like a real source tree: 20 areas, 20 modules each, 10 parts each.
std::string file_path(int index) {
  return fmt::format("src/area{}/mod{}/part{}/file{}.txt", index / 5000, (index / 250) % 20,
                     (index / 25) % 10, index);
}

support::ProcessSpec git_spec(const fs::path& where, const std::vector<std::string>& arguments) {
  support::ProcessSpec command;
  command.program = "git";
  command.arg("-C").arg(where.string());
  for (const auto& argument : arguments) command.arg(argument);
  return command;
}

bool git(const fs::path& where, const std::vector<std::string>& arguments, std::string input = {}) {
  auto command = git_spec(where, arguments);
  if (!input.empty()) command.stdin_mode = support::StdinMode::Piped;
  const auto output = support::run_process(command, {.input = std::move(input)});
  if (!output || !output->status.success()) {
    fmt::print(stderr, "git {} failed: {}\n", arguments.front(),
               output ? output->stderr_bytes : output.error());
    return false;
  }
  return true;
}

void add_blob(std::string& stream, const std::string& path, const std::string& content) {
  stream += fmt::format("M 100644 inline {}\ndata {}\n{}\n", path, content.size(), content);
}

// One commit of every file and a root .gitattributes, then kCommits commits
// of kFilesPerCommit changed files each, written by fast-import and checked
// out.
bool make_fixture(const fs::path& directory) {
  const auto done = directory / "fixture.done";
  if (fs::exists(done)) return true;
  fs::remove_all(directory);
  const auto repo = directory / "repo";
  fs::create_directories(repo);
  if (!git(repo, {"init", "-q", "-b", "main"})) return false;
  std::string stream = "commit refs/heads/main\ncommitter Bench <bench@bench.test> 1700000000 +0000\ndata 9\nall files\n";
  add_blob(stream, ".gitattributes", "*.png binary\n");
  for (int index = 0; index < kFiles; ++index) {
    add_blob(stream, file_path(index), fmt::format("file {}\nsecond line\nthird line\n", index));
  }
  stream += "\n";
  for (int commit = 0; commit < kCommits; ++commit) {
    const auto subject = fmt::format("change {}", commit);
    stream += fmt::format("commit refs/heads/main\ncommitter Bench <bench@bench.test> {} +0000\ndata {}\n{}\n",
                          1700000000 + 60 * (commit + 1), subject.size(), subject);
    for (int step = 0; step < kFilesPerCommit; ++step) {
      const int index = (commit * 7919 + step * 104729) % kFiles;
      add_blob(stream, file_path(index),
               fmt::format("file {}\nchanged in {}\n{}", index, commit, std::string(2 * (step + 1), '\n')));
    }
    stream += "\n";
  }
  if (!git(repo, {"fast-import", "--quiet"}, std::move(stream)) ||
      !git(repo, {"read-tree", "-u", "--reset", "main"})) {
    return false;
  }
  std::ofstream(done) << "done\n";
  return true;
}

// The first page with its counts; false when it failed or had no counts.
bool first_page(const fs::path& repo) {
  auto page = history::query_commit_history_with_pinned_branches({repo, "", std::nullopt, kPage, 1, {}},
                                                                 nullptr);
  if (!page) {
    fmt::print(stderr, "page failed: {}\n", page.error().message());
    return false;
  }
  const bool counted = std::ranges::any_of(page->commits, [](const auto& commit) { return commit.additions > 0; });
  if (page->commits.size() != kPage || !counted) {
    fmt::print(stderr, "page of {} commits, counted: {}\n", page->commits.size(), counted);
    return false;
  }
  return true;
}

double git_ms(const fs::path& repo, const std::vector<std::string>& arguments) {
  return timed_ms([&] {
    const auto output = support::run_process(git_spec(repo, arguments));
    if (!output || !output->status.success()) fmt::print(stderr, "git {} failed\n", arguments.front());
  });
}

const std::vector<std::string> kGitLog = {"log", "--date-order", "-n", "200", "--numstat", "main"};
const std::vector<std::string> kListing = {"ls-files", "-z", "-s", "--full-name", "--", ":/"};

// Stages one file with new content: the index changes, its folders do not.
bool change_index(const fs::path& repo, int run) {
  const auto path = file_path(run % kFiles);
  std::ofstream(repo / path, std::ios::binary | std::ios::trunc) << fmt::format("staged in run {}\n", run);
  return git(repo, {"add", "--", path});
}

void print_row(std::string_view name, const std::vector<double>& ours, const std::vector<double>& theirs) {
  const double a = median(ours), b = median(theirs);
  fmt::print("| {} | {:.1f} | {:.1f} | {:.2f} |\n", name, a, b, a / b);
}

}  // namespace

int main(int argc, char** argv) {
  // Child: one cold page, then (apart) the count key read cold in the same
  // way, their milliseconds on standard output. Git's program and the
  // environment it runs in are looked up first, untimed: that cost is not
  // the page's.
  if (argc == 3 && std::string_view(argv[1]) == "--cold-page") {
    const fs::path repo = argv[2];
    if (!git_command::run_stdout(repo, {"rev-parse", "--git-dir"})) return 1;
    bool good = true;
    const double page = timed_ms([&] { good = first_page(repo); });
    if (!good) return 1;
    // The counts are written to disk after the answer; the process does not
    // end under that write.
    history::KeptLineCounts::process_wide().flush();
    fmt::print("{}\n", page);
    return 0;
  }
  if (argc < 2) {
    fmt::print(stderr, "usage: count_key_bench <empty or reused directory> [runs]\n");
    return 2;
  }
  const fs::path directory = fs::absolute(argv[1]);
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  if (!make_fixture(directory)) return 1;
  const auto repo = directory / "repo";
  const auto self = fs::read_symlink("/proc/self/exe");

  std::vector<double> cold, cold_git;
  for (int run = 0; run < runs; ++run) {
    const auto cache = directory / fmt::format("cache-{}", run);
    fs::remove_all(cache);
    auto child = support::ProcessSpec{};
    child.program = self.string();
    child.arg("--cold-page").arg(repo.string());
    child.set_env("XDG_CACHE_HOME", cache.string());
    const auto output = support::run_process(child);
    fs::remove_all(cache);
    if (!output || !output->status.success()) {
      fmt::print(stderr, "cold page failed: {}\n", output ? output->stderr_bytes : output.error());
      return 1;
    }
    cold.push_back(std::stod(output->stdout_bytes));
    cold_git.push_back(git_ms(repo, kGitLog));
  }

  const auto cache = directory / "cache-warm";
  fs::remove_all(cache);
  ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  if (!first_page(repo)) return 1;
  std::vector<double> changed, changed_git, key, listing;
  const history::RepositoryLayout layout{repo, repo / ".git", repo / ".git", repo};
  for (int run = 0; run < runs; ++run) {
    if (!change_index(repo, 2 * run)) return 1;
    bool good = true;
    changed.push_back(timed_ms([&] { good = first_page(repo); }));
    if (!good) return 1;
    changed_git.push_back(git_ms(repo, kGitLog));
    if (!change_index(repo, 2 * run + 1)) return 1;
    key.push_back(timed_ms([&] { good = history::count_attributes_digest(layout).has_value(); }));
    if (!good) return 1;
    listing.push_back(git_ms(repo, kListing));
  }
  git(repo, {"reset", "-q", "--hard", "main"});
  fs::remove_all(cache);

  fmt::print("{} files, {} commits, {} runs (median ms)\n\n", kFiles, kCommits + 1, runs);
  fmt::print("| case | ours | git | ratio |\n|---|---:|---:|---:|\n");
  print_row("first page of 200 with counts, cold (new process) vs `git log -n 200 --numstat`", cold, cold_git);
  print_row("first page after an index change vs `git log -n 200 --numstat`", changed, changed_git);
  print_row("count key after an index change vs `git ls-files -z -s`", key, listing);
  return 0;
}
