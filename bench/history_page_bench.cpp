// Times the first history page (200 commits from HEAD, records and line
// counts) through the libgit2 history reader and through the Git command line
// on the same repository, alternating runs, and prints the medians. Both
// reads must give the same page; a refusal of the library is reported.
//
//   history_page_bench <repository> [runs]

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "history/cli_commits.hpp"
#include "history/library_history.hpp"
#include "support/process.hpp"

namespace {

using namespace quorvanta;
using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kPage = 200;

// Takes a copy, so the caller's samples keep their run order. An even count averages the two
// middle values: 4, 1, 3, 2 gives 2.5. At least one sample is required, as the even branch reads
// the element before the middle.
double median_ms(std::vector<double> samples) {
  std::ranges::sort(samples);
  const auto middle = samples.size() / 2;
  return samples.size() % 2 == 1 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

// Returns the elapsed time however the callable ends its work, so a read that gives up early still
// yields a sample, only a shorter one.
template <typename Read>
double timed_ms(Read&& read) {
  const auto started = Clock::now();
  read();
  return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fmt::print(stderr, "usage: history_page_bench <repository> [runs]\n");
    return 2;
  }
  const std::filesystem::path repository = argv[1];
  // The floor of 1 also covers text that atoi turns into 0, and keeps both sample lists non-empty
  // for the median.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

  support::ProcessSpec head;
  head.program = "git";
  head.arg("-C").arg(repository.string()).arg("rev-parse").arg("HEAD");
  const auto head_output = support::run_process(head);
  if (!head_output || !head_output->status.success()) {
    fmt::print(stderr, "cannot read HEAD\n");
    return 1;
  }
  // rev-parse ends its output with a newline; the first 40 characters are the id without it. HEAD
  // is resolved once, so every run of both readers starts from the same commit.
  const std::vector<history::HistoryRoot> roots = {{"HEAD", head_output->stdout_bytes.substr(0, 40)}};
  const history::ReferenceLabelMap labels;

  std::vector<history::CommitSummary> library_page;
  std::vector<history::CommitSummary> cli_page;
  // Keeps this word unless some run gets both its slice and its counts from the library. If every
  // run is refused, library_page stays empty and cannot equal a filled command-line page.
  std::string order = "refused";
  std::vector<double> library_ms;
  std::vector<double> cli_ms;
  for (int run = 0; run < runs; ++run) {
    // Opening the reader is inside the timed part, so each sample carries that cost as well as the
    // read.
    library_ms.push_back(timed_ms([&] {
      auto reader = history::library::LibraryReader::open(repository);
      if (!reader) return;
      auto slice = (*reader)->read_slice(roots, 0, kPage, labels);
      if (!slice) return;
      auto counts = (*reader)->commit_stats(slice->commits);
      if (!counts) return;
      order = slice->order_backend;
      for (std::size_t index = 0; index < counts->size(); ++index) {
        // An entry without counts leaves the commit's own fields as the slice delivered them.
        if (const auto& counted = (*counts)[index]) {
          slice->commits[index].additions = counted->added;
          slice->commits[index].deletions = counted->deleted;
        }
      }
      // Merges are counted through the command line, as the page does.
      std::vector<history::CommitSummary> merges;
      for (const auto& commit : slice->commits) {
        if (commit.parents.size() > 1) merges.push_back(commit);
      }
      // Works on copies of the merges alone; the loop below carries their counts back by commit
      // id, since positions in the two lists differ.
      if (!history::populate_cli_commit_stats(repository, merges)) return;
      for (auto& commit : slice->commits) {
        const auto found = std::ranges::find(merges, commit.id, &history::CommitSummary::id);
        if (found != merges.end()) {
          commit.additions = found->additions;
          commit.deletions = found->deletions;
        }
      }
      // Moving avoids adding a copy of the page to the measured time. The last successful run's
      // page is the one compared at the end.
      library_page = std::move(slice->commits);
    }));
    cli_ms.push_back(timed_ms([&] {
      // Here one call counts the whole page in place, merges included, so no copying back is
      // needed.
      auto page = history::collect_cli_raw_commits(repository, roots, 0, kPage, labels);
      if (!page || !history::populate_cli_commit_stats(repository, *page)) return;
      cli_page = std::move(*page);
    }));
  }
  const double library = median_ms(library_ms);
  const double cli = median_ms(cli_ms);
  // A ratio below 1 means the library was quicker: 20 ms against 50 ms prints 0.40.
  fmt::print("first page of {} commits, {} runs: library {:.1f} ms ({}), command line {:.1f} ms, "
             "ratio {:.2f}, pages {}\n",
             kPage, runs, library, order, cli, library / cli,
             library_page == cli_page ? "equal" : "DIFFER");
  // Differing pages fail the process, so a calling script notices without parsing the text.
  return library_page == cli_page ? 0 : 1;
}
