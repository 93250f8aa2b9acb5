// The benchmark cases. A case whose command is not built yet is reported as
// skipped, so a case can be written before its command lands.

#include "bench_case.hpp"

#include <cstdint>
#include <cstdlib>

namespace quorvanta::bench {
namespace {

// The walk the history fixture's pages read: its two branches, as the page
// orders its roots, in the page's record format.
const std::vector<std::string> kHistoryRoots = {"refs/heads/main", "refs/heads/topic"};
// Seven fields, each ended by a NUL byte. Names, subjects and bodies cannot hold that byte, so a
// body of several lines still has a clear end.
constexpr const char* kLogFormat = "--format=%H%x00%P%x00%an%x00%ae%x00%at%x00%s%x00%B%x00";
// BENCH_DEEP_OFFSET moves the deep page (the default suits the full history).
std::uint64_t deep_offset() {
  // Text that is not a number gives 0. Both the cursor search and git's `--skip` read the offset
  // from here, so one variable moves both sides.
  const char* text = std::getenv("BENCH_DEEP_OFFSET");
  return text != nullptr ? std::strtoull(text, nullptr, 10) : 500'000;
}

// A null cursor asks for the first page. Untimed paging and timed calls share this builder, so
// they differ only in cursor and limit.
Json history_page_arguments(const Fixtures& fixtures, const Json& cursor, std::uint64_t limit) {
  return Json{{"path", fixtures.history.string()}, {"query", ""},     {"cursor", cursor},
              {"limit", limit},                    {"generation", 1}, {"pinnedBranches", Json::array()}};
}

// The options go before the roots, and the closing `--` makes git read the roots as revisions,
// never as paths.
std::vector<std::string> git_log(std::vector<std::string> options) {
  std::vector<std::string> arguments = {"log", "--date-order", kLogFormat};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.insert(arguments.end(), kHistoryRoots.begin(), kHistoryRoots.end());
  arguments.emplace_back("--");
  return arguments;
}

// Pages through the history, 500 commits a page, to the page whose cursor
// reaches the deep offset; that cursor is the timed call's.
std::optional<Json> deep_page_arguments(const Fixtures& fixtures, commands::Dispatcher& dispatcher) {
  Json cursor = nullptr;
  for (;;) {
    const auto page = dispatcher.call("query_commit_history", history_page_arguments(fixtures, cursor, 500));
    // A failed call, or a history that ends before the offset, gives no arguments, and the case is
    // reported as skipped.
    if (!page || !(*page)["nextCursor"].is_string()) return std::nullopt;
    cursor = (*page)["nextCursor"];
    // The cursor is a string that itself holds JSON, so it is parsed a second time to reach its
    // offset.
    const auto offset = Json::parse(cursor.get<std::string>())["offset"].get<std::uint64_t>();
    // Tested once per page of 500, so the cursor may lie past the offset asked for, while git
    // skips exactly that number. The timed page asks for 200 commits, like git's
    // `--max-count=200`.
    if (offset >= deep_offset()) return history_page_arguments(fixtures, cursor, 200);
  }
}

}  // namespace

// Returns only the cases defined here; main appends the other lists. Designated initializers must
// follow the order of the fields in BenchCase, and fields left out keep their defaults: no further
// git runs, and 0 as the highest exit code.
std::vector<BenchCase> all_cases() {
  std::vector<BenchCase> cases;
  cases.push_back({
      .name = "reference listing, 10,000 tags",
      .command = "query_repository_references",
      .arguments = [](const Fixtures& fixtures, commands::Dispatcher&) -> std::optional<Json> {
        return Json{{"path", fixtures.references.string()}, {"query", ""}};
      },
      .git_arguments = [](const Fixtures&) -> std::vector<std::string> {
        // `for-each-ref` writes a NUL byte as `%00`, where the log format above needs `%x00`.
        return {"for-each-ref", "--format=%(refname)%00%(objectname)%00%(subject)"};
      },
      .repository = [](const Fixtures& fixtures) { return fixtures.references; },
      .target = "≤ 1.5× git for-each-ref, first call and repeat",
  });
  cases.push_back({
      .name = "first history page, 200 commits",
      .command = "query_commit_history",
      .arguments = [](const Fixtures& fixtures, commands::Dispatcher&) -> std::optional<Json> {
        return history_page_arguments(fixtures, nullptr, 200);
      },
      .git_arguments = [](const Fixtures&) { return git_log({"--max-count=200"}); },
      .repository = [](const Fixtures& fixtures) { return fixtures.history; },
      .target = "≤ 1.2× git log --date-order -n 200 (commit-graph present)",
  });
  cases.push_back({
      .name = "first history page, beside git log -n 200 --numstat",
      .command = "query_commit_history",
      .arguments = [](const Fixtures& fixtures, commands::Dispatcher&) -> std::optional<Json> {
        // The same request as in the case before. Only the git side differs: `--numstat` makes git
        // compare files for the commits it lists.
        return history_page_arguments(fixtures, nullptr, 200);
      },
      .git_arguments = [](const Fixtures&) { return git_log({"--max-count=200", "--numstat"}); },
      .repository = [](const Fixtures& fixtures) { return fixtures.history; },
      .target = "< 100 ms and ≤ 1.5× git log -n 200 --numstat, first call and repeat",
  });
  cases.push_back({
      .name = "deep history page through cursors (BENCH_DEEP_OFFSET, default 500,000)",
      .command = "query_commit_history",
      .arguments = deep_page_arguments,
      .git_arguments = [](const Fixtures&) {
        // Git has to walk the skipped commits on each run, while our timed call starts from a
        // cursor found beforehand. The target compares with our own first page, so the ratio
        // columns of this row do not show whether it is met.
        return git_log({"--skip=" + std::to_string(deep_offset()), "--max-count=200"});
      },
      .repository = [](const Fixtures& fixtures) { return fixtures.history; },
      .target = "≤ 3× our first page",
  });
  cases.push_back({
      .name = "commit search for a rare subject word",
      .command = "query_commit_search",
      .arguments = [](const Fixtures& fixtures, commands::Dispatcher&) -> std::optional<Json> {
        return Json{{"path", fixtures.history.string()}, {"query", ""},
                    {"searchQuery", "zephyrquartz"},       {"includeBody", false},
                    {"generation", 1},                     {"pinnedBranches", Json::array()}};
      },
      .git_arguments = [](const Fixtures&) {
        // There is no `--max-count`, so git reads the history to its end however early a match
        // turns up; `-i` ignores case.
        return git_log({"-i", "--grep=zephyrquartz"});
      },
      .repository = [](const Fixtures& fixtures) { return fixtures.history; },
      .target = "≤ 1.0× git log --grep, first call and repeat",
  });
  return cases;
}

}  // namespace quorvanta::bench
