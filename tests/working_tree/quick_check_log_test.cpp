/*
 * Makes the quick check of a status poll give up in three ways and checks the diagnostics line
 * each one leaves. For each reason a new repository is prepared, a first status supplies the
 * fingerprint, and two polls send it back.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/diagnostics_capture.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/temp_directory.hpp"
#include "working_tree_repository.hpp"

namespace quorvanta::working_tree {
namespace {

namespace fs = std::filesystem;

// Folders nested deeper than a path can name: the quick check cannot read the
// innermost ones. `rm` removes them again (it walks by descriptors).
void make_folders_past_the_path_limit(const fs::path& top) {
  fs::create_directories(top);
  const std::string name(200, 'd');
  int folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // 24 names of 200 characters, each with a slash, make 4,824, past the 4,096 bytes Linux allows
  // in a path. Each step therefore works from the open parent folder, and a failed step ends the
  // loop with a negative descriptor.
  for (int depth = 0; depth < 24 && folder >= 0; ++depth) {
    ::mkdirat(folder, name.c_str(), 0755);
    const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(folder);
    folder = inner;
  }
  ASSERT_GE(folder, 0);
  ::close(folder);
}

// `-f` accepts a missing folder, so the test can call this for the rows that made no `deep`
// folder.
void remove_tree(const fs::path& top) {
  support::ProcessSpec remove{"rm"};
  remove.arg("-rf").arg(top.string());
  ASSERT_TRUE(support::run_process(remove));
}

// Each give-up of the poll's quick check writes its reason, once while the
// reason stays the same.
TEST(QuickStatusCheck, AGiveUpLogsItsReasonOnce) {
  const struct {
    const char* reason;
    std::function<void(const fs::path&)> make;
  } rows[] = {
      {"the answer lists untracked paths",
       [](const fs::path& top) { testing::write_file(top / "new.txt", "new\n"); }},
      {"more than 4096 folders hold no indexed path",
       [](const fs::path& top) {
         // Counting from 0 to 4096 makes 4,097 folders, just over the limit. They are empty, so
         // Git lists nothing untracked and the first row's reason does not apply.
         for (int index = 0; index <= 4096; ++index) fs::create_directories(top / "many" / std::to_string(index));
       }},
      {"cannot be read: File name too long",
       [](const fs::path& top) { make_folders_past_the_path_limit(top / "deep"); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.reason);
    testing::TempDirectory config;
    // Declared after `config`, so it is destroyed before the folder it was given.
    const testing::DiagnosticsCapture diagnostics(config.path());
    testing::WorkingTreeRepository repo;
    repo.commit("base", {{"a.txt", "one\n"}});
    row.make(repo.path());

    // The folders exist before this first status, so the polls find nothing changed since the
    // fingerprint was made.
    auto known = repo.call("query_working_tree_status", {{"generation", 1}});
    ASSERT_TRUE(known) << known.error();
    for (int poll = 0; poll < 2; ++poll) {
      auto answer = repo.call("query_working_tree_status",
                              {{"generation", 2}, {"knownFingerprint", (*known)["fingerprint"]}});
      ASSERT_TRUE(answer) << answer.error();
    }
    const auto lines = diagnostics.lines("status_quick_check");
    // Both polls give up for the same reason, and the second must add no line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" outcome=full_status reason=\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(row.reason), std::string::npos) << lines[0];
    remove_tree(repo.path() / "deep");
  }
}

}  // namespace
}  // namespace quorvanta::working_tree
