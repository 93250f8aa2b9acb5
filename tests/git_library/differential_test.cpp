// Every libgit2 reader against the command line on the same repositories:
// the JSON answers must be equal byte for byte, and the library must really
// have answered where the table says it can.

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "app_diagnostics/app_diagnostics.hpp"
#include "commit_details/commit_changes.hpp"
#include "commit_details/contents.hpp"
#include "commit_details/details.hpp"
#include "commit_details/library_changed_files.hpp"
#include "git_library/differential_repositories.hpp"
#include "history/cli_commits.hpp"
#include "history/library_history.hpp"
#include "history/library_line_counts.hpp"
#include "references/collect_references.hpp"
#include "references/library_references.hpp"
#include "references/remote_tag_waiting.hpp"
#include "repository/inspection.hpp"
#include "support/process_scopes.hpp"
#include "support/counted_git.hpp"
#include "read_only_blobs/read_only_blobs.hpp"
#include "read_only_git/decline_reason.hpp"
#include "read_only_git/repository_shapes.hpp"
#include "support/json.hpp"
#include "support/merge_heavy_project.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"
#include "working_tree/library_status.hpp"
#include "working_tree/status.hpp"

namespace quorvanta {
namespace {

using testing::DifferentialRepository;
using testing::GitFixture;
using testing::ScopedEnvironment;

// A failure turns into text as well, so two results can be compared as strings whether they
// succeeded or not, and a mismatch prints the message.
template <typename Value>
std::string json_text(const std::expected<Value, repository::RepositoryError>& result) {
  if (!result) return "error: " + result.error().message();
  return Json(*result).dump();
}

// Chosen over the template because a non-template function wins an equal match.
std::string json_text(const std::expected<commit_details::CommitChanges,
                                          repository::RepositoryError>& result) {
  if (!result) return "error: " + result.error().message();
  Json json = Json::object();
  json["files"] = result->files;
  // A missing note becomes null and an empty one an empty string, so the comparison tells them
  // apart.
  json["notes"] = result->notes ? Json(*result->notes) : Json(nullptr);
  return json.dump();
}

std::string json_text(const std::expected<commit_details::patch::CommitContents,
                                          repository::RepositoryError>& result) {
  if (!result) return "error: " + result.error().message();
  // An absent side, as for an added or deleted file, must stay distinct from a file that exists
  // and is empty.
  const auto side = [](const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
  };
  return Json{{"old", side(result->old_content)},
              {"new", side(result->new_content)},
              {"truncated", result->content_truncated}}
      .dump();
}

// Splitting this way yields no empty last element for the newline that ends Git's output, and an
// empty output gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

class LibraryMatchesCommandLine : public ::testing::TestWithParam<DifferentialRepository> {
 protected:
  // The environment is cleared first so that neither a Git variable nor a backend choice of the
  // caller reaches the build or the reads. Diagnostics start before the build, because the tests
  // look up the backend of a read in the log.
  void SetUp() override {
    environment_.unset_git_variables().unset("QUORVANTA_GIT").unset("QUORVANTA_READ_BACKEND");
    const std::string arguments[] = {"quorvanta", "-v"};
    app_diagnostics::initialize(config_.path(), arguments);
    path_ = GetParam().build(repo_);
  }

  // The same read with the command-line backend in effect.
  template <typename Read>
  auto through_command_line(Read&& read) {
    // The override lives until the read has produced its result; the scope's end then restores the
    // default, so later reads in the same test choose their backend again.
    ScopedEnvironment cli;
    cli.set("QUORVANTA_READ_BACKEND", "cli");
    return read();
  }

  // Reads the whole log as it stands now, so a search also finds lines of earlier reads in the
  // same test.
  static std::string log_text() {
    return testing::read_file(*app_diagnostics::log_file_path());
  }

  // Declared first and therefore destroyed last: the caller's environment comes back after the
  // repository and the directories are gone.
  ScopedEnvironment environment_;
  quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches_;
  testing::TempDirectory config_;
  GitFixture repo_;
  std::filesystem::path path_;
};

TEST_P(LibraryMatchesCommandLine, ReferenceListing) {
  // The first listing starts the remote-tag refresh both readers consult.
  ASSERT_TRUE(references::collect_cli_references(path_));
  ASSERT_TRUE(testing::wait_for_remote_tag_refresh(path_));

  // Calls the library reader directly, with no fallback, so a refusal is visible here; the next
  // call goes through the normal choice of backend and may fall back.
  const auto library = references::library::collect(path_);
  // Checks both directions: a reader that declines a repository it should serve fails, and so does
  // one that answers where the table expects a refusal.
  EXPECT_EQ(library.has_value(), GetParam().library_lists_references)
      << (library ? "" : library.error().message());
  const auto chosen = references::collect_references(path_);
  const auto command_line =
      through_command_line([&] { return references::collect_references(path_); });
  ASSERT_TRUE(command_line) << command_line.error().message();
  // Holds even where the library declined, because then the chosen answer must have come from the
  // fallback.
  EXPECT_EQ(json_text(chosen), json_text(command_line));
  if (library) {
    EXPECT_EQ(json_text(library), json_text(command_line));
  }
  // Equal answers alone do not tell which backend gave them; the log line does.
  const auto served = GetParam().library_lists_references ? "libgit2" : "cli_fallback";
  EXPECT_NE(log_text().find(std::string(" reference_read_backend backend=") + served),
            std::string::npos);
  if (!library) {
    // The declined listing's line says why.
    EXPECT_NE(log_text().find(read_only_git::decline_reason(library.error().detail()) + "\n"),
              std::string::npos)
        << log_text();
  }

  // Once more through the references an opening read and kept for the listing.
  testing::settle(path_);
  (void)repository::open_repository(path_);
  // The earlier command-line answer still serves as the expected value, since nothing has changed
  // the repository in between.
  const auto after_opening = references::library::collect(path_);
  EXPECT_EQ(after_opening.has_value(), GetParam().library_lists_references);
  if (after_opening) {
    EXPECT_EQ(json_text(after_opening), json_text(command_line));
  }
}

// The details read the metadata, files and counts against the first parent
// in one Git run; they match the files and note read apart, by either
// reader, for every commit and every parent that can be asked for.
TEST_P(LibraryMatchesCommandLine, DetailsFromOneRunMatchTheirPartsReadApart) {
  // A line holds a commit id followed by its parents' ids, so a merge gives three or more words
  // and a root gives one. --all takes in the references of other kinds too, such as notes.
  const auto commits = repo_.git({"-C", path_.string(), "rev-list", "--all", "--parents"});
  for (const auto& line : lines(commits)) {
    std::vector<std::string> ids;
    std::istringstream words(line);
    for (std::string id; words >> id;) ids.push_back(id);
    std::vector<std::optional<std::string>> asked(ids.begin() + 1, ids.end());
    asked.emplace_back();  // no parent asked: the first one, or none for a root
    for (const auto& parent : asked) {
      SCOPED_TRACE(ids[0] + " asked against " + parent.value_or("no parent"));
      const auto details = commit_details::query_commit_details_in_repository(path_, ids[0], parent, 1);
      ASSERT_TRUE(details) << details.error().message();
      // Without a request, a commit with parents P1 and P2 must report P1 as compared; a root has
      // no parent to fall back on and must report none.
      const std::optional<std::string> compared = ids.size() > 1 ? parent.value_or(ids[1]) : parent;
      EXPECT_EQ(details->commit.compared_parent, compared);
      const auto apart = commit_details::collect_commit_changes(path_, ids[0], compared, true, false);
      // Wrapped in the same expected type as `apart`, so that one json_text overload renders both
      // sides.
      const std::expected<commit_details::CommitChanges, repository::RepositoryError> together =
          commit_details::CommitChanges{details->commit.files, details->commit.notes};
      EXPECT_EQ(json_text(together), json_text(apart));
    }
  }
}

TEST_P(LibraryMatchesCommandLine, ChangedFilesOfEveryCommitAndParent) {
  const auto commits = repo_.git({"-C", path_.string(), "rev-list", "--all", "--parents"});
  // Counts the library's answers over the whole repository. A single refusal is allowed; the total
  // is judged at the end.
  std::size_t served = 0;
  for (const auto& line : lines(commits)) {
    std::vector<std::string> ids;
    std::istringstream words(line);
    for (std::string id; words >> id;) ids.push_back(id);
    std::vector<std::optional<std::string>> parents(ids.begin() + 1, ids.end());
    // A root commit still needs one round of the loop: the empty optional stands for a comparison
    // with the empty tree.
    if (parents.empty()) parents.emplace_back();
    for (const auto& parent : parents) {
      SCOPED_TRACE(ids[0] + " against " + parent.value_or("the empty tree"));
      const auto library = commit_details::library::collect(path_, ids[0], parent, true);
      const auto command_line = commit_details::collect_commit_changes(path_, ids[0], parent, true, false);
      ASSERT_TRUE(command_line) << command_line.error().message();
      // A declined commit is skipped here, but the comparison after it still covers the route that
      // may fall back.
      if (library) {
        ++served;
        EXPECT_EQ(json_text(library), json_text(command_line));
      }
      // The last argument differs from the call above: here the library may be used, and the
      // answer must be the same whichever reader gave it.
      EXPECT_EQ(json_text(commit_details::collect_commit_changes(path_, ids[0], parent, true, true)),
                json_text(command_line));
    }
  }
  // Zero answers are right just where the table says so. UnbornHead has no commits to list, so its
  // count stays at zero and its flag is false.
  EXPECT_EQ(served > 0, GetParam().library_reads_some_changes) << served << " served";
}

TEST_P(LibraryMatchesCommandLine, FileContentsOfEveryChangedFile) {
  namespace patch = commit_details::patch;
  const auto commits = repo_.git({"-C", path_.string(), "rev-list", "--all", "--parents"});
  std::size_t served = 0;
  for (const auto& line : lines(commits)) {
    std::vector<std::string> ids;
    std::istringstream words(line);
    for (std::string id; words >> id;) ids.push_back(id);
    std::vector<std::optional<std::string>> parents(ids.begin() + 1, ids.end());
    if (parents.empty()) parents.emplace_back();
    for (const auto& parent : parents) {
      // The files come from the call with the library switched off, so a gap in the library's own
      // listing cannot shorten the set of files checked.
      const auto changes = commit_details::collect_commit_changes(path_, ids[0], parent, false, false);
      ASSERT_TRUE(changes) << changes.error().message();
      for (const auto& file : changes->files) {
        SCOPED_TRACE(ids[0] + " against " + parent.value_or("the empty tree") + ": " + file.path);
        // Both names are passed because a renamed file has its old side under old_path in the
        // parent and its new side under path in the commit.
        const auto library = read_only_blobs::read_preview(path_, [&](read_only_blobs::Reader& reader) {
          return patch::load_library_commit_contents(reader, parent, ids[0], file.path, file.old_path);
        });
        const auto command_line =
            patch::load_cli_commit_contents(path_, parent, ids[0], file.path, file.old_path);
        ASSERT_TRUE(command_line) << command_line.error().message();
        if (library) {
          ++served;
          EXPECT_EQ(json_text(library), json_text(command_line));
        }
        // The last argument lets the normal choice of backend happen, so refusals are covered by
        // the fallback's answer.
        EXPECT_EQ(json_text(patch::load_commit_contents(path_, parent, ids[0], file.path,
                                                        file.old_path, true)),
                  json_text(command_line));
      }
    }
  }
  EXPECT_EQ(served > 0, GetParam().library_reads_some_changes) << served << " served";
  // Without an answer from the library there need not be such a log line, so the check depends on
  // the count.
  if (served > 0) {
    EXPECT_NE(log_text().find(" blob_read_backend backend=libgit2 elapsed_ms="), std::string::npos);
  }
}

TEST_P(LibraryMatchesCommandLine, WorkingTreeStatus) {
  const std::optional<std::filesystem::path> worktree = path_;
  const auto library = working_tree::status::library::collect(path_, worktree);
  // Submodule and Libgit2Status are the rows where a refusal is expected; an answer there fails
  // the test even if it happens to be right.
  EXPECT_EQ(library.has_value(), GetParam().library_reads_status)
      << (library ? "" : library.error().message());
  const auto command_line = working_tree::status::cli_status_entries(path_, worktree);
  ASSERT_TRUE(command_line) << command_line.error().message();
  if (library) {
    EXPECT_EQ(json_text(library), json_text(command_line));
  }
  // The general entry point must agree with the command line in both cases, and the log then shows
  // which reader it used.
  EXPECT_EQ(json_text(working_tree::status::query_status_entries(path_, worktree)),
            json_text(command_line));
  const auto served = GetParam().library_reads_status ? "libgit2" : "cli_fallback";
  EXPECT_NE(log_text().find(std::string(" status_read_backend backend=") + served),
            std::string::npos);
}

TEST_P(LibraryMatchesCommandLine, HistorySlicesAndLineCounts) {
  // HEAD alone (a first-parent walk where the history allows one), then every
  // branch and remote branch (Git's date order).
  std::vector<history::HistoryRoot> head_only;
  std::vector<history::HistoryRoot> all_roots;
  for (const auto& line : lines(repo_.git({"-C", path_.string(), "for-each-ref",
                                           "--format=%(refname) %(objectname)", "refs/heads",
                                           "refs/remotes"}))) {
    // Splitting at the first space is sound because Git forbids spaces in reference names.
    const auto space = line.find(' ');
    all_roots.push_back({line.substr(0, space), line.substr(space + 1)});
  }
  // On an unborn branch rev-parse finds no commit, so HEAD is left out and both root lists stay
  // empty.
  if (const auto head = testing::git_at(path_, {"rev-parse", "--verify", "-q", "HEAD"})) {
    head_only.push_back({"HEAD", head->substr(0, 40)});
    // HEAD goes to the front, and the branch it points at follows as a root of its own; the
    // duplicate commit must not appear twice in a slice.
    all_roots.insert(all_roots.begin(), head_only.front());
  }

  // One reader serves the slices of both root sets, so state it keeps from one request must not
  // disturb the next.
  auto reader = history::library::LibraryReader::open(path_);
  ASSERT_TRUE(reader) << reader.error().message();
  const history::ReferenceLabelMap labels;
  bool slices_served = true;
  bool stats_served = true;
  std::string refusals;
  for (const auto* roots : {&head_only, &all_roots}) {
    // The first window takes up to 200 commits from the start. The second takes commits 2 to 4,
    // which checks that skipping lands on the same commit in both readers.
    for (const auto& [offset, count] : {std::pair<std::uint64_t, std::uint64_t>{0, 200}, {2, 3}}) {
      SCOPED_TRACE(std::to_string(roots->size()) + " roots from " + std::to_string(offset));
      auto slice = (*reader)->read_slice(*roots, offset, count, labels);
      // With no roots the library must answer an empty slice and not an error, and there is
      // nothing to ask the command line for.
      if (roots->empty()) {
        ASSERT_TRUE(slice);
        EXPECT_TRUE(slice->commits.empty());
        continue;
      }
      auto command_line = history::collect_cli_raw_commits(path_, *roots, offset, count, labels);
      ASSERT_TRUE(command_line) << command_line.error().message();
      // A refusal is noted instead of failing at once, because the table expects one for some
      // repositories; the last line compares the outcome.
      if (!slice) {
        slices_served = false;
        refusals += slice.error().message() + "; ";
        continue;
      }
      // Compared before Git's counts are filled in below, while both lists hold just what the walk
      // itself yields.
      EXPECT_EQ(Json(slice->commits).dump(), Json(*command_line).dump());

      // Counts from the command line's commits, so both counters work on the same list and index i
      // means the same commit on either side.
      const auto counted = (*reader)->commit_stats(*command_line);
      if (!counted) {
        stats_served = false;
        refusals += counted.error().message() + "; ";
        continue;
      }
      ASSERT_EQ(counted->size(), command_line->size());
      // Three workers at once, whatever the slice's size, give the same counts.
      auto handle = git_library::open_for_reading(path_);
      ASSERT_TRUE(handle);
      const auto side_by_side = history::library::count_lines(handle->get(), path_, *command_line, 3);
      ASSERT_TRUE(side_by_side) << side_by_side.error().message();
      EXPECT_EQ(*side_by_side, *counted);
      // Writes Git's own additions and deletions into the commits. It has to come after the
      // library's counting, which must not see these numbers.
      ASSERT_TRUE(history::populate_cli_commit_stats(path_, *command_line));
      // Every commit counted in-process, merges against their first parent.
      for (std::size_t index = 0; index < counted->size(); ++index) {
        const auto& commit = (*command_line)[index];
        // An empty entry would mean a commit was left uncounted; it gets a check of its own so the
        // message names that commit.
        ASSERT_TRUE((*counted)[index].has_value()) << commit.id;
        EXPECT_EQ((*counted)[index], (history::LineCounts{commit.additions, commit.deletions}))
            << commit.id << " with " << commit.parents.size() << " parents";
      }
    }
  }
  // One refused slice or one refused count is enough to make the history unserved. UnbornHead
  // passes as served, since its empty root lists refuse nothing.
  EXPECT_EQ(slices_served && stats_served, GetParam().library_reads_history) << refusals;
}

// The counts of the merge-heavy project's pages (merges touching hundreds of
// files among small commits) from the workers equal Git's own.
TEST(LibraryLineCounts, TheMergeHeavyProjectsPagesEqualTheCommandLine) {
  ScopedEnvironment environment;
  environment.unset_git_variables().unset("QUORVANTA_GIT").unset("QUORVANTA_READ_BACKEND");
  testing::TempDirectory directory;
  const auto project = directory.path() / "merge-heavy";
  const auto built = testing::build_merge_heavy_project(project, 1500);
  ASSERT_TRUE(built) << built.error();

  std::vector<history::HistoryRoot> roots;
  for (const auto& line : lines(testing::git_at(project, {"for-each-ref", "--format=%(refname) %(objectname)",
                                                          "refs/heads", "refs/remotes"})
                                    .value_or(""))) {
    const auto space = line.find(' ');
    roots.push_back({line.substr(0, space), line.substr(space + 1)});
  }
  // A failed listing becomes empty text above; this stops the test there instead of letting it
  // compare empty pages.
  ASSERT_FALSE(roots.empty());
  auto reader = history::library::LibraryReader::open(project);
  ASSERT_TRUE(reader) << reader.error().message();
  std::size_t wide_changes = 0;
  // Two pages far apart, commits 0 to 199 and 600 to 799, so the project must have at least 800
  // commits reachable from these roots.
  for (const std::uint64_t offset : {0, 600}) {
    auto page = history::collect_cli_raw_commits(project, roots, offset, 200, {});
    ASSERT_TRUE(page) << page.error().message();
    ASSERT_EQ(page->size(), 200u);
    const auto counted = (*reader)->commit_stats(*page);
    ASSERT_TRUE(counted) << counted.error().message();
    // Four workers on any machine, so the side-by-side path is the one compared.
    auto handle = git_library::open_for_reading(project);
    ASSERT_TRUE(handle);
    const auto side_by_side = history::library::count_lines(handle->get(), project, *page, 4);
    ASSERT_TRUE(side_by_side) << side_by_side.error().message();
    EXPECT_EQ(*side_by_side, *counted);
    // Fills the page with Git's counts only now, after both library counts were taken from the
    // unfilled commits.
    ASSERT_TRUE(history::populate_cli_commit_stats(project, *page));
    ASSERT_EQ(counted->size(), page->size());
    for (std::size_t index = 0; index < page->size(); ++index) {
      const auto& commit = (*page)[index];
      EXPECT_EQ((*counted)[index], (history::LineCounts{commit.additions, commit.deletions})) << commit.id;
      // Counts commits with at least 350 added lines, so the test can show that the pages really
      // contained a wide change.
      if (commit.additions >= 350) ++wide_changes;
    }
  }
  // The pages hold a sweeping change of 350 files.
  EXPECT_GE(wide_changes, 1u);
}

// The expected numbers follow one worker per started group of eight commits, limited by the cores
// and the fixed bound, with at least one: 9 commits give 2, 24 give 3, and 200 would give 25 but
// stop at 8 on 8 cores.
TEST(LibraryLineCounts, WorkersStayWithinTheCoresAndTheBound) {
  using history::library::count_workers;
  const struct {
    std::size_t commits, cores, workers;
  } cases[] = {{0, 8, 1},   {1, 8, 1},   {8, 8, 1},  {9, 8, 2},  {200, 8, 8},
               {200, 2, 2}, {200, 1, 1}, {200, 64, history::library::kMaxCountWorkers}, {24, 64, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(count_workers(c.commits, c.cores), c.workers) << c.commits << " commits, " << c.cores << " cores";
  }
  EXPECT_GE(history::library::usable_cores(), 1u);
  // hardware_concurrency may return 0 when the number is unknown, so the upper limit is raised to
  // 1 to agree with the lower one.
  EXPECT_LE(history::library::usable_cores(), std::max(1u, std::thread::hardware_concurrency()));
}

// Runs the five parameterized tests on each row of the table, with the row's name as the suffix of
// the test name.
INSTANTIATE_TEST_SUITE_P(Repositories, LibraryMatchesCommandLine,
                         ::testing::ValuesIn(testing::differential_repositories()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvanta
