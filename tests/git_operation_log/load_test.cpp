#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>

#include "git_operation_log/git_operation_log.hpp"
#include "support/temp_directory.hpp"
#include "support/process_scopes.hpp"

namespace quorvanta::git_operation_log {
namespace {

using quorvanta::testing::read_file;
using quorvanta::testing::TempDirectory;
using quorvanta::testing::write_file;

constexpr std::string_view kInterrupted = "Operation interrupted when Quorvanta restarted.";

struct Expected {
  std::uint64_t id;
  bool succeeded;
  std::string output;
  bool automatic;
  bool completed;
};

struct LoadCase {
  std::string name;
  std::optional<std::string> file;  // none: no file at all
  bool loads;
  std::vector<Expected> entries;  // of repository "/r", oldest first
  std::uint64_t next_id;
  bool rewritten;  // the file was saved again at load
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

std::string entry_json(std::uint64_t id, std::string_view output, std::string_view extra) {
  return fmt::format(
      R"({{"id": {}, "repositoryPath": "/r", "command": "git fetch", "succeeded": true, )"
      R"("output": {}, "finishedAt": 1700000000000{}}})",
      id, Json(std::string(output)).dump(), extra);
}

std::string log_json(std::initializer_list<std::string> entries) {
  std::string joined;
  for (const auto& entry : entries) joined += (joined.empty() ? "" : ", ") + entry;
  return R"({"version": 1, "entries": [)" + joined + "]}";
}

class GitOperationLogLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(GitOperationLogLoad, LoadsMarksAndContinuesIds) {
  const quorvanta::testing::ScopedOperationLog operation_log_scope;
  const LoadCase& c = GetParam();
  TempDirectory directory;
  const auto file = directory / "git-operation-log.json";
  if (c.file) write_file(file, *c.file);

  auto loaded = configure(file);

  if (!c.loads) {
    ASSERT_FALSE(loaded);
    EXPECT_FALSE(loaded.error().empty());
    EXPECT_EQ(read_file(file), *c.file);
    return;
  }
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(std::filesystem::exists(file), c.file.has_value());
  if (c.file && !c.rewritten) {
    EXPECT_EQ(read_file(file), *c.file);
  }

  const auto entries = query("/r");
  ASSERT_EQ(entries.size(), c.entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].id, c.entries[i].id);
    EXPECT_EQ(entries[i].succeeded, c.entries[i].succeeded);
    EXPECT_EQ(entries[i].output, c.entries[i].output);
    EXPECT_EQ(entries[i].automatic, c.entries[i].automatic);
    EXPECT_EQ(entries[i].completed, c.entries[i].completed);
    EXPECT_EQ(entries[i].finished_at, 1700000000000u);
  }

  if (c.rewritten) {
    // What was marked is on disk, so the next start sees the same log.
    auto reloaded = configure(file);
    ASSERT_TRUE(reloaded) << reloaded.error();
    const auto again = query("/r");
    ASSERT_EQ(again.size(), entries.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
      EXPECT_EQ(again[i].output, entries[i].output);
      EXPECT_TRUE(again[i].completed);
    }
  }

  record_with_metadata("/r", {"status"}, true, "", false);
  EXPECT_EQ(query("/r").back().id, c.next_id);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GitOperationLogLoad,
    ::testing::Values(
        LoadCase{"MissingFile", std::nullopt, true, {}, 1, false},
        LoadCase{"EmptyObject", "{}", true, {}, 1, false},
        LoadCase{"NextIdAfterLargest",
                 log_json({entry_json(9, "a", ""), entry_json(3, "b", "")}),
                 true,
                 {{9, true, "a", false, true}, {3, true, "b", false, true}},
                 10,
                 false},
        LoadCase{"FlagsPresent",
                 log_json({entry_json(1, "a", R"(, "automatic": true, "completed": true)")}),
                 true,
                 {{1, true, "a", true, true}},
                 2,
                 false},
        LoadCase{"UnknownKeysIgnored",
                 R"({"version": 7, "theme": "x", "entries": [)" +
                     entry_json(4, "a", R"(, "durationMs": 12)") + "]}",
                 true,
                 {{4, true, "a", false, true}},
                 5,
                 false},
        LoadCase{"InterruptedWithoutFinalLineFeed",
                 R"({"entries": [{"id": 2, "repositoryPath": "/r", "command": "git push", )"
                 R"("succeeded": false, "output": "Counting objects", )"
                 R"("finishedAt": 1700000000000, "automatic": true, "completed": false}]})",
                 true,
                 {{2, false, "Counting objects\n" + std::string(kInterrupted), true, true}},
                 3,
                 true},
        LoadCase{"InterruptedWithFinalLineFeed",
                 R"({"entries": [{"id": 2, "repositoryPath": "/r", "command": "git push", )"
                 R"("succeeded": false, "output": "Counting objects\n", )"
                 R"("finishedAt": 1700000000000, "completed": false}]})",
                 true,
                 {{2, false, "Counting objects\n" + std::string(kInterrupted), false, true}},
                 3,
                 true},
        LoadCase{"InterruptedWithoutOutput",
                 R"({"entries": [{"id": 2, "repositoryPath": "/r", "command": "git push", )"
                 R"("succeeded": false, "output": "", )"
                 R"("finishedAt": 1700000000000, "completed": false}]})",
                 true,
                 {{2, false, std::string(kInterrupted), false, true}},
                 3,
                 true},
        LoadCase{"Truncated", R"({"version": 1, "entries": [)", false, {}, 0, false},
        LoadCase{"EntryWithoutId",
                 R"({"entries": [{"repositoryPath": "/r", "command": "git fetch", )"
                 R"("succeeded": true, "output": "", "finishedAt": 1}]})",
                 false,
                 {},
                 0,
                 false},
        LoadCase{"IdAsText",
                 log_json({R"({"id": "1", "repositoryPath": "/r", "command": "git", )"
                           R"("succeeded": true, "output": "", "finishedAt": 1})"}),
                 false,
                 {},
                 0,
                 false},
        LoadCase{"EntriesNotAList", R"({"entries": {}})", false, {}, 0, false},
        LoadCase{"NotAnObject", "[]", false, {}, 0, false}),
    [](const auto& info) { return info.param.name; });

TEST(GitOperationLogLoad, UnreadableExistingFileIsAnError) {
  const quorvanta::testing::ScopedOperationLog operation_log_scope;
  TempDirectory directory;
  std::filesystem::create_directory(directory / "git-operation-log.json");
  auto loaded = configure(directory / "git-operation-log.json");
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace quorvanta::git_operation_log
