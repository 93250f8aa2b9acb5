/*
 * Checks previews of file contents read through the Reader, and the cases in which it declines and
 * leaves the read to the Git command line. populate gives short.txt a different text in the first
 * commit, at HEAD and in the index, so a result tells which revision was read. The preview helper
 * opens a reader, asks it once and turns the outcome into text that the tables can compare. A
 * refusal can come from opening the reader or from the preview itself, and both appear as
 * messages. The last test covers read_preview, which opens the reader for its caller and logs
 * which backend served.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app_diagnostics/app_diagnostics.hpp"
#include "read_only_blobs/read_only_blobs.hpp"
#include "support/process_scopes.hpp"
#include "support/git_fixture.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::read_only_blobs {
namespace {

using quorvanta::testing::GitFixture;
using quorvanta::testing::ScopedEnvironment;

// The two halves differ, so a preview that starts at the wrong offset or stops too early shows up
// in the comparison.
const std::string kHundredBytes = std::string(50, 'a') + std::string(50, 'b');

class BlobPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    // The refusal cases below show that GIT_DIR or QUORVANTA_GIT alone makes the reader decline,
    // so values inherited from the caller must go first.
    environment_.unset_git_variables().unset("QUORVANTA_GIT").unset("QUORVANTA_READ_BACKEND");
    const std::string arguments[] = {"quorvanta", "-v"};
    app_diagnostics::initialize(config_.path(), arguments);
  }

  // first: three files; HEAD: short.txt changed and a submodule entry;
  // index: short.txt changed again.
  void populate() {
    // Keeps the commit's id, which serves both as a revision to read and as the commit the
    // submodule entry points to.
    first_ = repo_.commit(
        "first",
        {{"short.txt", "abcd"}, {"long.txt", kHundredBytes}, {"dir/inner.txt", "inner\n"}});
    quorvanta::testing::write_file(repo_.path() / "short.txt", "efgh");
    repo_.git({"add", "short.txt"});
    // Mode 160000 marks a submodule entry, which names a commit rather than a blob. Adding it
    // straight to the index needs no real submodule.
    repo_.git({"update-index", "--add", "--cacheinfo", "160000," + first_ + ",module"});
    repo_.commit("second", {});
    // Comes after the second commit, so HEAD keeps "efgh" while the index moves on to "ijkl".
    quorvanta::testing::write_file(repo_.path() / "short.txt", "ijkl");
    repo_.git({"add", "short.txt"});
  }

  // The preview as text: the bytes, "none", or the error message.
  std::string preview(const PreviewRevision& revision, std::string_view path,
                      bool backslash_separators = false, std::size_t limit = 1024) {
    // Opens a new reader for each call, so changes a test has just made to the repository or the
    // environment are taken into account.
    auto reader = Reader::open(repo_.path());
    if (!reader) return reader.error().message();
    auto result = reader->preview(revision, path, backslash_separators, limit);
    if (!result) return result.error().message();
    return result->value_or("none");
  }

  // Needs the initialize call in SetUp, since the log path is dereferenced unchecked.
  static std::string log_text() {
    return quorvanta::testing::read_file(*app_diagnostics::log_file_path());
  }

  ScopedEnvironment environment_;
  quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches_;
  quorvanta::testing::TempDirectory config_;
  GitFixture repo_;
  std::string first_;
};

TEST_F(BlobPreview, ReadsTheFirstBytesAtACommitAtHeadAndInTheIndex) {
  populate();
  const auto first = PreviewRevision::commit(first_);
  const auto head = PreviewRevision::head();
  const auto index = PreviewRevision::index();
  // A path that does not exist gives "none", but one that runs through a file, such as
  // short.txt/below, or that ends at a directory or submodule is an error. Dropping the first
  // digit of the commit id leaves 39 of 40, which is no longer a full id and is not resolved.
  const struct {
    PreviewRevision revision;
    std::string path;
    // When true, dir\inner.txt is read as dir/inner.txt; when false, the same path is refused for
    // the index.
    bool backslashes;
    // The largest number of bytes returned: 3 cuts "inner\n" to "inn", while 1000 returns all 100
    // bytes of long.txt.
    std::size_t limit;
    std::string expected;
  } cases[] = {
      {first, "short.txt", false, 10, "abcd"},
      {first, "long.txt", false, 10, kHundredBytes.substr(0, 10)},
      {first, "long.txt", false, 1000, kHundredBytes},
      {head, "short.txt", false, 10, "efgh"},
      {index, "short.txt", false, 10, "ijkl"},
      {index, "dir/inner.txt", false, 3, "inn"},
      {first, "dir\\inner.txt", true, 100, "inner\n"},
      {index, "dir\\inner.txt", true, 100, "inner\n"},
      {first, "missing.txt", false, 10, "none"},
      {first, "dir/missing/deeper.txt", false, 10, "none"},
      {index, "untracked.txt", false, 10, "none"},
      {first, "short.txt/below", false, 10, "Git failed: Non-tree path traversal requires CLI"},
      {first, "dir", false, 10, "Git failed: Non-blob object requires CLI"},
      {head, "module", false, 10, "Git failed: Non-blob object requires CLI"},
      {index, "module", false, 10, "Git failed: Non-blob index entry requires CLI"},
      {index, "dir\\inner.txt", false, 10,
       "Git failed: Backslash path interpretation requires CLI"},
      {PreviewRevision::commit(first_.substr(1)), "short.txt", false, 10,
       "Git failed: Unresolved revision requires CLI"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(preview(c.revision, c.path, c.backslashes, c.limit), c.expected) << c.path;
  }
}

TEST_F(BlobPreview, PathsThatGitWouldInterpretAreRefused) {
  populate();
  for (std::string_view path : {"", "/short.txt", "short.txt/", "dir//inner.txt", "./short.txt",
                                "dir/../short.txt", "dir/."}) {
    EXPECT_EQ(preview(PreviewRevision::head(), path),
              "Git failed: Relative/directory path interpretation requires CLI")
        << path;
  }
  // The length is given because the view would otherwise end at the NUL and name the existing
  // short.txt: 9 characters, the NUL and the x make 11.
  EXPECT_EQ(preview(PreviewRevision::head(), std::string_view("short.txt\0x", 11)),
            "Git failed: NUL bytes require CLI path error handling");
  // A well-formed id that belongs to no object here. Only the prefix of the message is compared,
  // so the wording after it may vary.
  const auto unknown = preview(PreviewRevision::commit(std::string(40, 'f')), "short.txt");
  EXPECT_TRUE(unknown.starts_with("Git failed: ")) << unknown;
}

// Nothing is populated, so there is no commit and no index entry. Both count as an absent file,
// not as a failure.
TEST_F(BlobPreview, AnUnbornBranchHasNothingAtHead) {
  EXPECT_EQ(preview(PreviewRevision::head(), "short.txt"), "none");
  EXPECT_EQ(preview(PreviewRevision::index(), "short.txt"), "none");
}

// One reason to decline: make brings it about in a populated repository or in the environment, and
// message is the full text expected.
struct Refusal {
  std::string name;
  std::function<void(GitFixture&, ScopedEnvironment&)> make;
  std::string message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class BlobPreviewRefusal : public BlobPreview, public ::testing::WithParamInterface<Refusal> {};

TEST_P(BlobPreviewRefusal, SendsTheReadToTheCommandLine) {
  populate();
  // Runs after populate, so the Git commands that build the repository are not affected by the
  // change. Without it this read would give "ijkl".
  GetParam().make(repo_, environment_);
  EXPECT_EQ(preview(PreviewRevision::index(), "short.txt"), GetParam().message);
}

// Mere presence is often enough: worktreeConfig counts even when set to false, and QUORVANTA_GIT
// even when empty.
const Refusal kRefusals[] = {
    {"WorktreeConfigurationEvenWhenOff",
     [](GitFixture& repo, ScopedEnvironment&) {
       repo.git({"config", "extensions.worktreeConfig", "false"});
     },
     "Git failed: Worktree-specific configuration requires CLI blob reads"},
    {"ReplacementObjects",
     [](GitFixture& repo, ScopedEnvironment&) {
       // No object with this id is in the repository; a reference under refs/replace is enough to
       // decline.
       repo.git({"update-ref", "refs/replace/" + std::string(40, '1'), "HEAD"});
     },
     "Git failed: Replacement objects require CLI blob reads"},
    {"GitDirInTheEnvironment",
     [](GitFixture& repo, ScopedEnvironment& environment) {
       environment.set("GIT_DIR", (repo.path() / ".git").string());
     },
     "Git failed: Prototype unavailable with GIT_DIR; use the Git CLI"},
    {"CustomGit",
     [](GitFixture&, ScopedEnvironment& environment) { environment.set("QUORVANTA_GIT", ""); },
     "Git failed: Custom Git override requires CLI inspection"},
    {"IntentToAddInTheIndex",
     [](GitFixture& repo, ScopedEnvironment&) {
       // The entry is for new.txt while the test reads short.txt, so a single intent-to-add entry
       // rules out the whole index.
       quorvanta::testing::write_file(repo.path() / "new.txt", "new\n");
       repo.git({"add", "--intent-to-add", "new.txt"});
     },
     "Git failed: Extended/sparse index requires CLI"},
};

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BlobPreviewRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return info.param.name; });

TEST_F(BlobPreview, ReadPreviewRunsTheOperationOnAReaderAndLogsTheBackend) {
  populate();
  using Result = std::expected<std::string, RepositoryError>;
  // Reads two revisions through the same reader and passes on the first error, as an operation
  // given to read_preview may do.
  const auto both_sides = [&](Reader& reader) -> Result {
    auto old_side = reader.preview(PreviewRevision::commit(first_), "short.txt", true, 524289);
    if (!old_side) return std::unexpected(old_side.error());
    auto new_side = reader.preview(PreviewRevision::head(), "short.txt", true, 524289);
    if (!new_side) return std::unexpected(new_side.error());
    return old_side->value_or("-") + "->" + new_side->value_or("-");
  };

  EXPECT_EQ(read_preview(repo_.path(), both_sides), Result("abcd->efgh"));
  EXPECT_NE(log_text().find(" blob_read_backend backend=libgit2 elapsed_ms="), std::string::npos)
      << log_text();

  // The reader opens without trouble here; an error from the operation itself is also logged as a
  // fallback and reaches the caller unchanged.
  const auto refusing = [](Reader&) -> Result {
    return std::unexpected(error("Non-blob object requires CLI"));
  };
  EXPECT_EQ(read_preview(repo_.path(), refusing).error().message(),
            "Git failed: Non-blob object requires CLI");
  EXPECT_NE(log_text().find(" blob_read_backend backend=cli_fallback elapsed_ms="),
            std::string::npos);

  // Now opening fails, so the operation must not run at all, and the caller gets the reason for
  // the refusal.
  environment_.set("GIT_DIR", (repo_.path() / ".git").string());
  bool ran = false;
  const auto result = read_preview(repo_.path(), [&](Reader&) -> Result {
    ran = true;
    return "read";
  });
  EXPECT_FALSE(ran);
  EXPECT_EQ(result.error().message(),
            "Git failed: Prototype unavailable with GIT_DIR; use the Git CLI");
}

}  // namespace
}  // namespace quorvanta::read_only_blobs
