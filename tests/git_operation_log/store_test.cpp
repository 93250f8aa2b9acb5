#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "git_operation_log/git_operation_log.hpp"
#include "support/clock.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"
#include "support/process_scopes.hpp"

namespace quorvanta::git_operation_log {
namespace {

using quorvanta::testing::read_file;
using quorvanta::testing::TempDirectory;
using quorvanta::testing::TestApp;
using ::testing::HasSubstr;
using ::testing::Not;

std::vector<std::uint64_t> ids(const std::vector<GitOperationLogEntry>& entries) {
  std::vector<std::uint64_t> result;
  for (const auto& entry : entries) result.push_back(entry.id);
  return result;
}

class GitOperationLogStore : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(configure(file)); }

  quorvanta::testing::ScopedOperationLog operation_log_scope;
  TempDirectory directory;
  std::filesystem::path file = directory / "logs" / "git-operation-log.json";
};

TEST(GitOperationLogUnconfigured, EverythingIsANoOp) {
  const quorvanta::testing::ScopedOperationLog operation_log_scope;
  put_back({});  // as before any configure
  TestApp app;
  EXPECT_EQ(start("/r", {"fetch"}, false), std::nullopt);
  record_with_metadata("/r", {"fetch"}, true, "done", false);
  EXPECT_TRUE(query("/r").empty());
  EXPECT_EQ(app.call("query_git_operation_log", {{"path", "/r"}}), Json::array());
  EXPECT_EQ(app.call("clear_git_operation_log", {{"path", "/r"}}), Json(nullptr));
}

TEST_F(GitOperationLogStore, RecordedEntryAnswersAndPersistsInRecordOrder) {
  TestApp app;
  const auto before = support::clock::unix_millis_now();
  record_with_metadata("/r", {"fetch", "origin"}, true, "From origin\n * main", true);
  const auto after = support::clock::unix_millis_now();

  const auto entries = query("/r");
  ASSERT_EQ(entries.size(), 1u);
  const auto at = entries[0].finished_at;
  EXPECT_GE(at, before);
  EXPECT_LE(at, after);

  auto answer = app.call("query_git_operation_log", {{"path", "/r"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->dump(),
            fmt::format(R"([{{"id":1,"repositoryPath":"/r","command":"git fetch origin",)"
                        R"("succeeded":true,"output":"From origin\n * main","finishedAt":{},)"
                        R"("automatic":true,"completed":true}}])",
                        at));
  EXPECT_EQ(read_file(file), fmt::format(R"({{
  "version": 1,
  "entries": [
    {{
      "id": 1,
      "repositoryPath": "/r",
      "command": "git fetch origin",
      "succeeded": true,
      "output": "From origin\n * main",
      "finishedAt": {},
      "automatic": true,
      "completed": true
    }}
  ]
}})",
                                         at));
}

TEST_F(GitOperationLogStore, PendingEntryTakesOutputAndFinishesOnce) {
  const quorvanta::testing::ScopedOperationLog operation_log_scope;
  const auto id = start("/r", {"push"}, false);
  ASSERT_TRUE(id);
  auto pending = query("/r").at(0);
  EXPECT_FALSE(pending.completed);
  EXPECT_FALSE(pending.succeeded);
  EXPECT_EQ(pending.output, "");
  EXPECT_THAT(read_file(file), HasSubstr(R"("completed": false)"));

  update_output(*id, "/r", "Counting objects");
  update_output(*id, "/other", "wrong repository");
  EXPECT_EQ(query("/r").at(0).output, "Counting objects");

  finish(*id, "/other", true, "wrong repository");
  EXPECT_FALSE(query("/r").at(0).completed);
  finish(*id, "/r", true, "Everything up-to-date");
  update_output(*id, "/r", "late output");

  const auto done = query("/r").at(0);
  EXPECT_TRUE(done.completed);
  EXPECT_TRUE(done.succeeded);
  EXPECT_EQ(done.output, "Everything up-to-date");
  EXPECT_TRUE(query("/other").empty());
  ASSERT_TRUE(configure(file));
  EXPECT_EQ(query("/r").at(0).output, "Everything up-to-date");
}

// Neither the console nor the file ever holds a URL's user-info, whichever
// scheme the URL has and whichever way the entry was written.
TEST_F(GitOperationLogStore, KeepsNoUserInfoOfAnyUrlAndOnlyItsOwnerReadsTheFile) {
  const std::string said = "fatal: 'ssh://git:pw1@h/r' and ftp://me:pw2@h/r failed";
  record_with_metadata("/r", {"fetch", "ftps://me:pw3@h/r"}, false, said, false);
  const auto id = start("/r", {"push", "ssh://git:pw4@h/r"}, false);
  ASSERT_TRUE(id);
  update_output(*id, "/r", "to https://me:pw5@h/r");
  const auto pending = query("/r").at(1);
  EXPECT_EQ(pending.command, "git push ssh://***@h/r");
  EXPECT_EQ(pending.output, "to https://***@h/r");
  EXPECT_THAT(read_file(file), Not(HasSubstr("pw5")));
  finish(*id, "/r", false, "git+ssh://me:pw6@h/r");

  const auto entries = query("/r");
  EXPECT_EQ(entries.at(0).command, "git fetch ftps://***@h/r");
  EXPECT_EQ(entries.at(0).output, "fatal: 'ssh://***@h/r' and ftp://***@h/r failed");
  EXPECT_EQ(entries.at(1).output, "git+ssh://***@h/r");
  const std::string stored = read_file(file);
  for (const char* secret : {"pw1", "pw2", "pw3", "pw4", "pw5", "pw6"}) {
    EXPECT_THAT(stored, Not(HasSubstr(secret)));
  }
  EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0600));
}

TEST_F(GitOperationLogStore, KeepsTheNewest250EntriesPerRepository) {
  const quorvanta::testing::ScopedOperationLog operation_log_scope;
  const auto pending = start("/a", {"fetch"}, true);
  ASSERT_EQ(pending, 1u);
  record_with_metadata("/b", {"status"}, true, "", false);
  for (int i = 0; i < 249; ++i) record_with_metadata("/a", {"log"}, true, "", false);
  ASSERT_EQ(query("/a").size(), 250u);
  EXPECT_EQ(query("/a").front().id, 1u);

  record_with_metadata("/a", {"log"}, true, "", false);

  auto kept = query("/a");
  ASSERT_EQ(kept.size(), 250u);
  EXPECT_EQ(kept.front().id, 3u);  // the pending first entry went, /b's id 2 is not /a's
  EXPECT_EQ(kept.back().id, 252u);
  EXPECT_EQ(ids(query("/b")), std::vector<std::uint64_t>{2});

  finish(*pending, "/a", true, "late");
  EXPECT_EQ(ids(query("/a")), ids(kept));
  ASSERT_TRUE(configure(file));
  EXPECT_EQ(ids(query("/a")), ids(kept));
}

TEST_F(GitOperationLogStore, ClearEmptiesOneRepositoryAndIdsContinue) {
  const quorvanta::testing::ScopedOperationLog operation_log_scope;
  TestApp app;
  record_with_metadata("/a", {"fetch"}, true, "", false);
  record_with_metadata("/b", {"fetch"}, true, "", false);
  ASSERT_TRUE(start("/a", {"push"}, false));

  EXPECT_EQ(app.call("query_git_operation_log", {{"path", "/a/"}}), Json::array());
  EXPECT_EQ(app.call("clear_git_operation_log", {{"path", "/a/."}}), Json(nullptr));
  EXPECT_EQ(query("/a").size(), 2u);  // another spelling of the path is another repository

  EXPECT_EQ(app.call("clear_git_operation_log", {{"path", "/a"}}), Json(nullptr));
  EXPECT_TRUE(query("/a").empty());
  EXPECT_EQ(ids(query("/b")), std::vector<std::uint64_t>{2});

  record_with_metadata("/a", {"fetch"}, true, "", false);
  EXPECT_EQ(ids(query("/a")), std::vector<std::uint64_t>{4});

  ASSERT_TRUE(configure(file));
  EXPECT_EQ(ids(query("/a")), std::vector<std::uint64_t>{4});
  EXPECT_EQ(ids(query("/b")), std::vector<std::uint64_t>{2});
}

TEST_F(GitOperationLogStore, CommandHidesUrlCredentialsInMemoryAndOnDisk) {
  record_with_metadata("/r", {"push", "https://me:ghp_secret@github.com/o/r.git", "main"}, false,
                       "denied", false);
  EXPECT_EQ(query("/r").at(0).command, "git push https://***@github.com/o/r.git main");
  EXPECT_THAT(read_file(file), Not(HasSubstr("ghp_secret")));
}

// Saving fails from here on: the log's directory is replaced by a plain file.
void break_directory(const std::filesystem::path& file) {
  std::filesystem::remove_all(file.parent_path());
  quorvanta::testing::write_file(file.parent_path(), "not a directory");
}

TEST_F(GitOperationLogStore, PendingEntryThatCannotBeSavedIsDropped) {
  record_with_metadata("/r", {"fetch"}, true, "", false);
  break_directory(file);

  ::testing::internal::CaptureStderr();
  const auto id = start("/r", {"push"}, false);
  record_with_metadata("/r", {"pull"}, true, "", false);
  const std::string errors = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(id, std::nullopt);
  EXPECT_THAT(errors, HasSubstr("could not persist pending Git operation log: "));
  EXPECT_THAT(errors, HasSubstr("could not persist Git operation log: "));
  const auto entries = query("/r");
  ASSERT_EQ(entries.size(), 2u);  // the finished record stays in memory for the next save
  EXPECT_EQ(entries[0].command, "git fetch");
  EXPECT_EQ(entries[1].command, "git pull");
}

TEST_F(GitOperationLogStore, ClearThatCannotSaveAnswersTheFailure) {
  TestApp app;
  record_with_metadata("/r", {"fetch"}, true, "", false);
  break_directory(file);

  auto answer = app.call("clear_git_operation_log", {{"path", "/r"}});

  ASSERT_FALSE(answer);
  EXPECT_THAT(answer.error(), HasSubstr("(os error"));
  EXPECT_TRUE(query("/r").empty());
}

}  // namespace
}  // namespace quorvanta::git_operation_log
