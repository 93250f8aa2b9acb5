// Every case where the libgit2 status reader gives up: it names its reason,
// and the status read then answers from the command line with the same
// entries as a pure command-line read, logging "cli_fallback".

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app_diagnostics/app_diagnostics.hpp"
#include "support/process_scopes.hpp"
#include "support/json.hpp"
#include "support/git_fixture.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"
#include "working_tree/library_status.hpp"
#include "working_tree/status.hpp"

namespace quorvanta::working_tree::status {
namespace {

namespace fs = std::filesystem;
using quorvanta::testing::GitFixture;
using quorvanta::testing::ScopedEnvironment;
using quorvanta::testing::write_file;

// One way to make the library reader give up. `make` alters a repository that already holds the
// base commit, and `reason` is the exact detail expected in the error; an empty one skips that
// comparison. `name` becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
struct GiveUp {
  std::string name;
  std::function<void(GitFixture&, ScopedEnvironment&)> make;
  std::string reason;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it, the
// struct would be shown as raw bytes.
void PrintTo(const GiveUp& give_up, std::ostream* out) { *out << give_up.name; }

// The base commit has "1\n2\n" in `a.txt`, so this guarantees one unstaged change. The test
// requires a non-empty status, which settings such as `diff.renames` would not produce by
// themselves.
void modify(GitFixture& repo) { write_file(repo.path() / "a.txt", "changed\n"); }

const std::vector<GiveUp>& give_ups() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid and
  // does not depend on the order in which globals are initialised.
  static const std::vector<GiveUp> cases = {
      {"Environment",
       [](GitFixture& repo, ScopedEnvironment& environment) {
         environment.set("GIT_SSL_CAINFO", "/dev/null");
         modify(repo);
       },
       "Prototype unavailable with GIT_SSL_CAINFO; use the Git CLI"},
      {"DiffSectionKey",
       [](GitFixture& repo, ScopedEnvironment&) {
         repo.git({"config", "diff.renames", "false"});
         modify(repo);
       },
       "Custom status/diff configuration requires CLI"},
      {"AttributesFileSetting",
       [](GitFixture& repo, ScopedEnvironment&) {
         repo.git({"config", "core.attributesFile", "/nonexistent"});
         modify(repo);
       },
       "Custom status/diff configuration requires CLI"},
      {"StatusRenames",
       [](GitFixture& repo, ScopedEnvironment&) {
         repo.git({"config", "status.renames", "true"});
         modify(repo);
       },
       "Custom status/diff configuration requires CLI"},
      {"Sha256Repository",
       [](GitFixture& repo, ScopedEnvironment&) {
         // The object format is fixed when a repository is created, so the old `.git` has to go
         // before `init` can choose another.
         fs::remove_all(repo.path() / ".git");
         repo.git({"init", "-q", "--object-format=sha256", "-b", "main"});
         repo.commit("base", {{"a.txt", "1\n"}});
         modify(repo);
       },
       ""},  // libgit2 refuses to open it, with its own message
      {"InfoAttributes",
       [](GitFixture& repo, ScopedEnvironment&) {
         write_file(repo.path() / ".git" / "info" / "attributes", "*.txt -diff\n");
         modify(repo);
       },
       "Custom attributes require CLI"},
      {"ReplacementObjects",
       [](GitFixture& repo, ScopedEnvironment&) {
         // After this commit `HEAD~1` is the base commit. `HEAD` itself is not replaced, yet the
         // presence of a replacement is enough for the library reader to stop.
         const auto other = repo.commit("other", {{"c.txt", "c\n"}});
         repo.git({"replace", "HEAD~1", other});
         modify(repo);
       },
       "Replacement objects require CLI"},
      {"GlobalAttributes",
       [](GitFixture& repo, ScopedEnvironment&) {
         // Git's default place for a user's own attributes is `.config/git/attributes` under the
         // home directory, so no configuration key is needed here.
         write_file(repo.root() / "home" / ".config" / "git" / "attributes", "*.txt -diff\n");
         modify(repo);
       },
       "Global attributes require CLI"},
      {"Conflict",
       [](GitFixture& repo, ScopedEnvironment&) { repo.make_conflict(); },
       "Conflict status requires CLI"},
      {"IndexedAttributes",
       [](GitFixture& repo, ScopedEnvironment&) {
         // The attributes file covers `sub/`, not the modified `a.txt`; finding one in the index
         // is enough to give up.
         repo.commit("attributes", {{"sub/.gitattributes", "*.txt -diff\n"}});
         modify(repo);
       },
       "Indexed attributes require CLI"},
      {"IntentToAdd",
       [](GitFixture& repo, ScopedEnvironment&) {
         // An intent-to-add entry records the path without its content and needs the extended
         // flags of the index format.
         write_file(repo.path() / "later.txt", "later\n");
         repo.git({"add", "--intent-to-add", "later.txt"});
       },
       "Submodules or extended index entries require CLI"},
      {"Gitlink",
       [](GitFixture& repo, ScopedEnvironment&) {
         const auto head = repo.git({"rev-parse", "HEAD"});
         // Mode 160000 marks a gitlink. `substr(0, 40)` keeps the SHA-1 id and drops the newline
         // that `rev-parse` prints. The commit id is merely recorded, so `module` does not have to
         // exist on disk.
         repo.git({"update-index", "--add", "--cacheinfo", "160000," + head.substr(0, 40) + ",module"});
       },
       "Submodules or extended index entries require CLI"},
      {"UntrackedWhileDeletedInIndex",
       [](GitFixture& repo, ScopedEnvironment&) { repo.git({"rm", "-q", "--cached", "a.txt"}); },
       "Combined tracked/untracked status requires CLI"},
      {"StagedRename",
       [](GitFixture& repo, ScopedEnvironment&) { repo.git({"mv", "a.txt", "renamed.txt"}); },
       "Rename/conflict status requires CLI"},
      {"StagedAdditionBesideDeletion",
       [](GitFixture& repo, ScopedEnvironment&) {
         repo.git({"rm", "-q", "a.txt"});
         // The new text shares no line with the deleted `a.txt`, so Git would not call this a
         // rename. An addition next to a deletion is still handed over, since the reader does not
         // measure similarity.
         write_file(repo.path() / "new.txt", "entirely\ndifferent\ncontent\n");
         repo.git({"add", "new.txt"});
       },
       "Possible staged rename requires CLI"},
      {"UntrackedAttributesWithModification",
       [](GitFixture& repo, ScopedEnvironment&) {
         write_file(repo.path() / ".gitattributes", "*.txt -diff\n");
         modify(repo);
       },
       "Custom attributes require CLI"},
      {"UntrackedAttributesAlone",
       [](GitFixture& repo, ScopedEnvironment&) {
         // With no modified file beside it, the untracked attributes file leads to a different
         // reason than in the case above.
         write_file(repo.path() / "sub" / ".gitattributes", "*.txt -diff\n");
       },
       "Changed attributes require CLI"},
      {"SubmoduleInStagedDiff",
       [](GitFixture& repo, ScopedEnvironment&) {
         const auto head = repo.git({"rev-parse", "HEAD"});
         repo.git({"update-index", "--add", "--cacheinfo", "160000," + head.substr(0, 40) + ",module"});
         // Committing the gitlink and then dropping it from the index leaves no gitlink entry
         // there, so the index check passes and the difference between `HEAD` and the index is
         // what meets it.
         repo.git({"commit", "-q", "-m", "gitlink"});
         repo.git({"rm", "-q", "--cached", "module"});
       },
       "Submodule diff requires CLI"},
      {"NonAsciiStagedPath",
       [](GitFixture& repo, ScopedEnvironment&) {
         // Git by default quotes path bytes outside ASCII in its output, as it does the double
         // quotes in the next case.
         write_file(repo.path() / "caf\xc3\xa9.txt", "x\n");
         repo.git({"add", "caf\xc3\xa9.txt"});
       },
       "Quoted numstat paths require CLI"},
      {"QuotedStagedPath",
       [](GitFixture& repo, ScopedEnvironment&) {
         write_file(repo.path() / "say \"hi\".txt", "x\n");
         repo.git({"add", "say \"hi\".txt"});
       },
       "Quoted numstat paths require CLI"},
      {"EmptyNestedRepository",
       [](GitFixture& repo, ScopedEnvironment&) {
         // The nested repository has no commits, so it has no `HEAD` commit that could be recorded
         // as a gitlink.
         repo.git({"init", "-q", (repo.path() / "nested").string()});
       },
       "Nested repository status requires CLI"},
      {"BinaryTypeChange",
       [](GitFixture& repo, ScopedEnvironment&) {
         // The explicit length matters: the data starts with a NUL byte, and a plain literal would
         // give an empty string. Replacing the committed binary file with a symbolic link then
         // makes the type change.
         repo.commit("binary", {{"blob.bin", std::string("\0\1\2", 3)}});
         fs::remove(repo.path() / "blob.bin");
         fs::create_symlink("a.txt", repo.path() / "blob.bin");
       },
       "Binary type changes require CLI"},
  };
  return cases;
}

// Members are destroyed in reverse order, so `environment_`, declared first, outlives the
// diagnostics switches, the configuration directory and the repository.
class LibraryStatusGivesUp : public ::testing::TestWithParam<GiveUp> {
 protected:
  void SetUp() override {
    // Inherited Git variables or a chosen read backend could make the reader stop, or be skipped,
    // for a reason other than the one under test.
    environment_.unset_git_variables().unset("QUORVANTA_GIT").unset("QUORVANTA_READ_BACKEND");
    const std::string arguments[] = {"quorvanta", "-v"};
    app_diagnostics::initialize(config_.path(), arguments);
    repo_.commit("base", {{"a.txt", "1\n2\n"}, {"b.txt", "b\n"}});
  }

  ScopedEnvironment environment_;
  quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches_;
  quorvanta::testing::TempDirectory config_;
  GitFixture repo_;
};

// Turns either outcome into text, so two results can be compared with one check and a failure
// message shows the entries or the error.
std::string json_text(const std::expected<Entries, RepositoryError>& entries) {
  if (!entries) return "error: " + entries.error().message();
  return Json(*entries).dump();
}

TEST_P(LibraryStatusGivesUp, NamesItsReasonAndTheCommandLineAnswers) {
  ScopedEnvironment case_environment;
  GetParam().make(repo_, case_environment);
  const std::optional<std::filesystem::path> worktree = repo_.path();

  // Calling the library reader directly proves that it refuses; the combined query below hides the
  // refusal behind its fallback.
  const auto library = library::collect(repo_.path(), worktree);
  ASSERT_FALSE(library) << json_text(library);
  if (!GetParam().reason.empty()) {
    EXPECT_EQ(library.error().detail(), GetParam().reason);
  }

  const auto answered = query_status_entries(repo_.path(), worktree);
  EXPECT_EQ(json_text(answered), json_text(cli_status_entries(repo_.path(), worktree)));
  // Two equal errors or two empty lists would also pass the comparison above, so the answer must
  // hold at least one entry.
  EXPECT_TRUE(answered && !answered->empty()) << json_text(answered);
  EXPECT_NE(quorvanta::testing::read_file(*app_diagnostics::log_file_path())
                .find(" status_read_backend backend=cli_fallback elapsed_ms="),
            std::string::npos);
}

// The lambda names each test after its case instead of a bare index, for example
// `Cases/LibraryStatusGivesUp.NamesItsReasonAndTheCommandLineAnswers/Gitlink`.
INSTANTIATE_TEST_SUITE_P(Cases, LibraryStatusGivesUp, ::testing::ValuesIn(give_ups()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvanta::working_tree::status
