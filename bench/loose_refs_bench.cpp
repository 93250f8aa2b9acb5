// The reads of one repository with 20,000 loose references (what fetching
// pull requests leaves until a `gc`) against the same reads after
// `git pack-refs --all`: nothing the program does before a read may grow
// with the references no read looks at.
//
//   loose_refs_bench <work directory> [runs]
//
// Builds the repository under the work directory (300 commits, a file each
// commit edits), then times each read through the dispatcher, alternating
// rounds, and prints the medians of both shapes and their ratio. The loose
// references keep their times across the switches (hard links), as a
// repository's do between a fetch and the reads after it; each switch
// replaces refs/ itself, so the first read after it, a status read timed
// apart, starts the watch of the reference folders afresh and reads the
// references once, as the first read of a repository opened does. Beside each
// read, git itself does the same work on both shapes (the command lines
// under the table): where git too is slower with loose references, the
// read's ratio is judged against git's own.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/application.hpp"
#include "bench_support.hpp"
#include "commands/dispatcher.hpp"
#include "commands/registry.hpp"
#include "repository/summary_cache.hpp"
#include "first_call.hpp"
#include "support/process.hpp"
#include "timing.hpp"

namespace {

using namespace quorvanta;
using bench::median;
using bench::timed_ms;

constexpr int kCommits = 300;
constexpr int kLooseReferences = 20'000;

bool run_program(const std::vector<std::string>& arguments) {
  support::ProcessSpec command;
  command.program = arguments.front();
  for (std::size_t index = 1; index < arguments.size(); ++index) command.arg(arguments[index]);
  const auto output = support::run_process(command);
  if (!output || !output->status.success()) {
    fmt::print(stderr, "{} failed: {}\n", arguments.front(), output ? output->stderr_bytes : output.error());
    return false;
  }
  return true;
}

bool feed_git(const std::filesystem::path& where, const std::vector<std::string>& arguments,
              const std::string& input) {
  support::ProcessSpec command;
  command.program = "git";
  command.arg("-C").arg(where.string());
  for (const auto& argument : arguments) command.arg(argument);
  command.stdin_mode = support::StdinMode::Piped;
  const auto output = support::run_process(command, {.input = input});
  if (!output || !output->status.success()) {
    fmt::print(stderr, "git {} failed: {}\n", arguments.front(), output ? output->stderr_bytes : output.error());
    return false;
  }
  return true;
}

// A linear history in which every commit adds a line to notes.txt.
std::string history_stream() {
  std::string stream;
  std::string notes;
  for (int commit = 1; commit <= kCommits; ++commit) {
    notes += fmt::format("line {} of the notes\n", commit);
    stream += fmt::format(
        "commit refs/heads/main\ncommitter Bench <bench@example.com> {} +0000\ndata <<END\nCommit {}\nEND\n"
        "M 644 inline notes.txt\ndata {}\n{}\n",
        1'600'000'000 + commit * 60, commit, notes.size(), notes);
  }
  return stream;
}

bool build(const std::filesystem::path& repository) {
  std::filesystem::remove_all(repository);
  std::filesystem::create_directories(repository);
  if (!bench::git(repository, {"init", "-q", "-b", "main"})) return false;
  if (!feed_git(repository, {"fast-import", "--quiet"}, history_stream())) return false;
  if (!bench::git(repository, {"reset", "-q", "--hard", "main"})) return false;
  std::string updates;
  for (int number = 1; number <= kLooseReferences; ++number) {
    updates += fmt::format("create refs/remotes/origin/pr/{}/head main\n", number);
  }
  return feed_git(repository, {"update-ref", "--stdin"}, updates);
}

struct Read {
  const char* name;
  const char* command;
  Json arguments;
  // The git runs that do the same work; their times are added up.
  std::vector<std::vector<std::string>> git;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fmt::print(stderr, "usage: loose_refs_bench <work directory> [runs]\n");
    return 2;
  }
  const std::filesystem::path work = argv[1];
  const int runs = argc > 2 ? std::max(3, std::atoi(argv[2])) : 9;
  const auto repository = work / "loose-refs";
  if (!build(repository)) return 1;

  bench::NullEventSink events;
  app::Application handle(events);
  if (auto ready = bench::set_up_application(work, handle); !ready) {
    fmt::print(stderr, "set-up failed: {}\n", ready.error());
    return 1;
  }
  commands::Dispatcher dispatcher(handle, commands::build_command_registry());
  const std::string path = repository.string();
  const std::vector<Read> reads = {
      {"commit details", "query_commit_details",
       {{"path", path}, {"commit", "main"}, {"parent", nullptr}, {"generation", 1}},
       {{"show", "--no-patch", "--no-show-signature", "--encoding=UTF-8", "--format=%H%x00%P%x00%an%x00%B", "main"},
        {"diff-tree", "--root", "--no-commit-id", "-r", "-M", "-C", "--raw", "--numstat", "-z", "main"}}},
      {"line blame", "query_line_blame",
       {{"path", path}, {"revision", "main"}, {"filePath", "notes.txt"}, {"startLine", 1},
        {"endLine", kCommits}, {"generation", 1}},
       {{"blame", "--line-porcelain", "-L", fmt::format("1,{}", kCommits), "main", "--", "notes.txt"}}},
      {"working-tree status", "query_working_tree_status", {{"path", path}, {"generation", 1}},
       {{"status", "--porcelain=v2", "-z"}, {"diff", "--numstat", "-z"}}},
      // The page's roots are every branch, remote-tracking reference and tag.
      {"history page of 200", "query_commit_history",
       {{"path", path}, {"query", ""}, {"cursor", nullptr}, {"limit", 200}, {"generation", 1},
        {"pinnedBranches", Json::array()}},
       {{"log", "--date-order", "-n", "200", "--numstat", "-z", "--branches", "--remotes", "--tags", "HEAD"}}},
  };
  // The shapes alternate round by round, so that a busy moment of the machine
  // falls on both alike.
  struct Samples {
    std::vector<std::vector<double>> ours, git;
    std::vector<double> first;  // the first read after a switch
    explicit Samples(std::size_t reads) : ours(reads), git(reads) {}
  };
  Samples loose(reads.size()), packed(reads.size());
  const auto round = [&](Samples& samples) {
    // A user reads seconds after a fetch or a `gc`, not within the moment
    // in which a kept answer is not trusted (repository::summary_cache::kSettledAge).
    std::this_thread::sleep_for(repository::summary_cache::kSettledAge + std::chrono::milliseconds(100));
    samples.first.push_back(timed_ms([&] { (void)dispatcher.call(reads[2].command, reads[2].arguments); }));
    for (std::size_t index = 0; index < reads.size(); ++index) {
      bool answered = true;
      samples.ours[index].push_back(timed_ms([&] {
        answered = dispatcher.call(reads[index].command, reads[index].arguments).has_value();
      }));
      if (!answered) fmt::print(stderr, "{} failed\n", reads[index].name);
      samples.git[index].push_back(timed_ms([&] {
        for (const auto& arguments : reads[index].git) bench::git(repository, arguments);
      }));
    }
  };
  const auto packed_copy = work / "packed-refs-copy";
  std::filesystem::remove_all(packed_copy);
  for (int run = 0; run <= runs; ++run) {
    // Loose: the references as the fetch left them.
    Samples discard(reads.size());
    round(run == 0 ? discard : loose);
    // Packed: the same repository after `git pack-refs --all`, put back after.
    if (!run_program({"cp", "-al", (repository / ".git" / "refs").string(), packed_copy.string()})) return 1;
    if (!bench::git(repository, {"pack-refs", "--all"})) return 1;
    round(run == 0 ? discard : packed);
    std::filesystem::remove_all(repository / ".git" / "refs");
    std::filesystem::rename(packed_copy, repository / ".git" / "refs");
    std::filesystem::remove(repository / ".git" / "packed-refs");
  }
  fmt::print("{:<24} {:>10} {:>10} {:>8} {:>10} {:>10} {:>8}\n", "read", "loose ms", "packed ms", "ratio",
             "git loose", "git packed", "git's");
  for (std::size_t index = 0; index < reads.size(); ++index) {
    const double loose_ms = median(loose.ours[index]);
    const double packed_ms = median(packed.ours[index]);
    const double git_loose_ms = median(loose.git[index]);
    const double git_packed_ms = median(packed.git[index]);
    fmt::print("{:<24} {:>10.1f} {:>10.1f} {:>7.2f}x {:>10.1f} {:>10.1f} {:>7.2f}x\n", reads[index].name, loose_ms,
               packed_ms, loose_ms / packed_ms, git_loose_ms, git_packed_ms, git_loose_ms / git_packed_ms);
  }
  fmt::print("{:<24} {:>10.1f} {:>10.1f} {:>7.2f}x\n", "first status after switch", median(loose.first),
             median(packed.first), median(loose.first) / median(packed.first));
  fmt::print("\ngit's side of each read:\n");
  for (const auto& read : reads) {
    for (const auto& arguments : read.git) {
      std::string line = "git";
      for (const auto& argument : arguments) line += " " + argument;
      fmt::print("  {:<22} {}\n", read.name, line);
    }
  }
  return 0;
}
