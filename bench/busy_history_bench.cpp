// The reads a user makes of a large history, all of them, as the window asks
// for them: every page of the history in pages of 200 and of 500, the details
// and each file's patch of 300 commits, 20 blames and 10 searches. Meant to
// run on a machine held busy (`bench/busy_history.sh` pins it to one core
// beside three busy loops): a read that works, however slowly, must answer,
// and the repository's automatic work must never be paused for it.
//
//   busy_history_bench <repository> <work directory>
//
// Prints each kind's count, failures and slowest answer, and the pauses; exit
// code 1 when any read failed or the repository was paused.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/application.hpp"
#include "bench_support.hpp"
#include "commands/dispatcher.hpp"
#include "commands/registry.hpp"
#include "first_call.hpp"
#include "git_command/paused_repositories.hpp"
#include "timing.hpp"

namespace {

using namespace quorvanta;
using bench::timed_ms;

struct Tally {
  const char* kind;
  int answered = 0;
  int failed = 0;
  double slowest_ms = 0;
  double total_ms = 0;
  std::string first_failure;
};

class Reads {
 public:
  Reads(commands::Dispatcher& dispatcher, std::string path) : dispatcher_(dispatcher), path_(std::move(path)) {}

  // One call, counted in `tally`; its answer, or null when it failed.
  Json call(Tally& tally, const char* command, Json arguments) {
    arguments["path"] = path_;
    arguments["generation"] = 1;
    std::optional<Json> answer;
    std::string failure;
    const double ms = timed_ms([&] {
      auto result = dispatcher_.call(command, arguments);
      if (result) {
        answer = std::move(*result);
      } else {
        failure = result.error();
      }
    });
    tally.slowest_ms = std::max(tally.slowest_ms, ms);
    tally.total_ms += ms;
    if (!answer) {
      if (tally.failed++ == 0) tally.first_failure = failure;
      return nullptr;
    }
    ++tally.answered;
    return std::move(*answer);
  }

  const std::string& path() const { return path_; }

 private:
  commands::Dispatcher& dispatcher_;
  std::string path_;
};

Json history_request(Json cursor, int limit) {
  return {{"query", ""}, {"cursor", std::move(cursor)}, {"limit", limit}, {"pinnedBranches", Json::array()}};
}

// Pages through the whole history; the ids of the commits seen.
std::vector<std::string> page_through(Reads& reads, Tally& tally, int limit) {
  std::vector<std::string> ids;
  Json cursor = nullptr;
  for (;;) {
    const Json page = reads.call(tally, "query_commit_history", history_request(cursor, limit));
    if (page.is_null()) break;
    for (const auto& commit : page["commits"]) ids.push_back(commit["id"].get<std::string>());
    cursor = page["nextCursor"];
    if (cursor.is_null()) break;
  }
  return ids;
}

void print(const Tally& tally) {
  fmt::print("{:<22} {:>8} {:>7} {:>12.0f} {:>12.0f}\n", tally.kind, tally.answered, tally.failed, tally.slowest_ms,
             tally.answered + tally.failed == 0 ? 0.0 : tally.total_ms / (tally.answered + tally.failed));
  if (!tally.first_failure.empty()) fmt::print("  first failure: {}\n", tally.first_failure);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fmt::print(stderr, "usage: busy_history_bench <repository> <work directory>\n");
    return 2;
  }
  const std::filesystem::path repository = argv[1];
  bench::NullEventSink events;
  app::Application handle(events);
  if (auto ready = bench::set_up_application(argv[2], handle); !ready) {
    fmt::print(stderr, "set-up failed: {}\n", ready.error());
    return 1;
  }
  commands::Dispatcher dispatcher(handle, commands::build_command_registry());
  Reads reads(dispatcher, repository.string());

  Tally pages_200{"history pages of 200"};
  Tally pages_500{"history pages of 500"};
  Tally details{"commit details"};
  Tally patches{"file patches"};
  Tally blames{"blames"};
  Tally searches{"searches"};
  const auto started = std::chrono::steady_clock::now();

  const auto ids = page_through(reads, pages_200, 200);
  const auto ids_500 = page_through(reads, pages_500, 500);
  fmt::print("commits paged: {} in pages of 200, {} in pages of 500\n", ids.size(), ids_500.size());

  // Details and patches of 300 commits spread over the whole history; the
  // files they touch are blamed after.
  std::vector<std::string> blamed_files;
  const std::size_t step = std::max<std::size_t>(1, ids.size() / 300);
  for (std::size_t index = 0; index < ids.size() && details.answered + details.failed < 300; index += step) {
    const Json answer =
        reads.call(details, "query_commit_details", {{"commit", ids[index]}, {"parent", nullptr}});
    if (answer.is_null()) continue;
    const Json& files = answer["commit"]["files"];
    for (std::size_t file = 0; file < files.size() && file < 3; ++file) {
      const auto path = files[file]["path"].get<std::string>();
      (void)reads.call(patches, "query_commit_file_patch",
                       {{"commit", ids[index]}, {"parent", nullptr}, {"filePath", path}, {"oldPath", nullptr},
                        {"whitespace", "show"}, {"contextLines", nullptr}});
      if (files[file]["status"] != "D" && blamed_files.size() < 20 &&
          std::ranges::find(blamed_files, path) == blamed_files.end()) {
        blamed_files.push_back(path);
      }
    }
  }
  for (const auto& file : blamed_files) {
    (void)reads.call(blames, "query_line_blame",
                     {{"revision", "HEAD"}, {"filePath", file}, {"startLine", 1}, {"endLine", 200}});
  }
  const char* texts[] = {"topic", "merge", "fix", "zephyrquartz", "commit 1", "Merge branch", "release",
                         "docs", "refactor", "9"};
  for (const char* text : texts) {
    (void)reads.call(searches, "query_commit_search",
                     {{"query", ""}, {"searchQuery", text}, {"includeBody", false},
                      {"pinnedBranches", Json::array()}});
  }

  const auto pause = git_command::repository_pause(repository);
  fmt::print("{:<22} {:>8} {:>7} {:>12} {:>12}\n", "read", "answered", "failed", "slowest ms", "mean ms");
  for (const Tally* tally : {&pages_200, &pages_500, &details, &patches, &blames, &searches}) print(*tally);
  fmt::print("whole run: {:.0f} s; repository paused: {}\n",
             std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
             pause ? *pause : "no");
  const int failures = pages_200.failed + pages_500.failed + details.failed + patches.failed + blames.failed +
                       searches.failed;
  return failures == 0 && !pause ? 0 : 1;
}
