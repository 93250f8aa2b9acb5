// Line counts kept between pages are filed under what governs them: a page
// read after the attributes changed counts as Git now counts.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "history/cli_commits.hpp"
#include "process_environment/discovery_cache.hpp"
#include "history/history_page.hpp"
#include "history/history_reads.hpp"
#include "history/library_opener.hpp"
#include "history/kept_line_counts.hpp"
#include "history/line_count_totals.hpp"
#include "support/counted_git.hpp"
#include "support/git_fixture.hpp"
#include "support/stand_in.hpp"

namespace quorvanta::history {
namespace {

using testing::GitFixture;
using testing::total_additions;

std::vector<CommitSummary> page_commits(const std::filesystem::path& repository) {
  auto page = query_commit_history_with_pinned_branches({repository, "", std::nullopt, 50, 1, {}},
                                                        nullptr);
  if (!page) throw std::runtime_error(page.error().message());
  return page->commits;
}
std::vector<CommitSummary> page_commits(const GitFixture& repo) { return page_commits(repo.path()); }

// The page's counts, and Git's own for the same commits as the work tree
// stands now.
void expect_counts_as_git(const std::filesystem::path& repository,
                          const std::vector<CommitSummary>& page, std::string_view when) {
  auto expected = page;
  for (auto& commit : expected) commit.additions = commit.deletions = 0;
  ASSERT_TRUE(populate_cli_commit_stats(repository, expected).has_value());
  for (std::size_t index = 0; index < page.size(); ++index) {
    EXPECT_EQ(page[index].additions, expected[index].additions)
        << when << " " << page[index].subject;
    EXPECT_EQ(page[index].deletions, expected[index].deletions)
        << when << " " << page[index].subject;
  }
}
void expect_counts_as_git(const GitFixture& repo, const std::vector<CommitSummary>& page,
                          std::string_view when) {
  expect_counts_as_git(repo.path(), page, when);
}

const CommitSummary& commit_with_subject(const std::vector<CommitSummary>& page,
                                         std::string_view subject) {
  for (const auto& commit : page) {
    if (commit.subject == subject) return commit;
  }
  throw std::runtime_error("no commit " + std::string(subject));
}

std::string hundred_lines() {
  std::string text;
  for (int line = 0; line < 100; ++line) text += std::to_string(line) + "\n";
  return text;
}

struct AttributesChange {
  std::string name;
  std::function<void(GitFixture&)> apply;
};

void PrintTo(const AttributesChange& change, std::ostream* out) { *out << change.name; }

// A directory whose name is not UTF-8.
const std::string kOddDirectory = "odd\xff";

class KeptPageLineCounts : public ::testing::TestWithParam<AttributesChange> {};

TEST_P(KeptPageLineCounts, FollowTheAttributesThatGovernThem) {
  GitFixture repo;
  repo.commit("attributes", {{".gitattributes", "*.md text diff=plain\n"},
                             {kOddDirectory + "/.gitattributes", "*.md text\n"}});
  repo.commit("text", {{"notes.txt", "1\n2\n3\n"},
                       {"docs/readme.md", "a\nb\n"},
                       {kOddDirectory + "/odd.txt", "o\np\n"}});
  repo.git({"checkout", "-q", "-b", "side"});
  repo.commit("side", {{"side.txt", "s\ns\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("more", {{"notes.txt", "1\n2\n3\n4\n"}});
  repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});

  const auto before = page_commits(repo);
  expect_counts_as_git(repo, before, "before");

  GetParam().apply(repo);
  const auto after = page_commits(repo);
  // The change makes Git count text files as binary: fewer lines.
  ASSERT_LT(total_additions(after), total_additions(before));
  expect_counts_as_git(repo, after, "after");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, KeptPageLineCounts,
    ::testing::Values(
        AttributesChange{"CommittedAttributes",
                         [](GitFixture& repo) {
                           repo.commit("binary text", {{".gitattributes", "*.txt -diff\n"}});
                         }},
        AttributesChange{"WorkTreeEditOnly",
                         [](GitFixture& repo) {
                           testing::write_file(repo.path() / ".gitattributes", "*.txt -diff\n");
                         }},
        AttributesChange{"NestedAttributesFile",
                         [](GitFixture& repo) {
                           repo.commit("docs binary", {{"docs/.gitattributes", "*.md -diff\n"}});
                         }},
        AttributesChange{"UntrackedNestedAttributesFile",
                         [](GitFixture& repo) {
                           testing::write_file(repo.path() / "docs" / ".gitattributes",
                                               "*.md -diff\n");
                         }},
        AttributesChange{"GlobalAttributesFileAppears",
                         [](GitFixture& repo) {
                           const auto global = repo.root() / "home" / ".config" / "git";
                           std::filesystem::create_directories(global);
                           testing::write_file(global / "attributes", "*.txt -diff\n");
                         }},
        AttributesChange{"WorkTreeEditInADirectoryNamedInNoUtf8",
                         [](GitFixture& repo) {
                           testing::write_file(repo.path() / kOddDirectory / ".gitattributes",
                                               "*.txt -diff\n");
                         }},
        AttributesChange{"DiffDriverConfigured",
                         [](GitFixture& repo) {
                           repo.git({"config", "diff.plain.binary", "true"});
                         }},
        AttributesChange{"InfoAttributesAppears",
                         [](GitFixture& repo) {
                           testing::write_file(repo.path() / ".git" / "info" / "attributes",
                                               "*.txt -diff\n");
                         }}),
    [](const auto& info) { return info.param.name; });

// The index's folders are kept while the index stands; an index change
// that brings a folder is seen, and with it the attributes file Git reads
// there although it is not tracked.
TEST(KeptLineCountKey, AFolderTheIndexGainsBringsItsAttributesFile) {
  GitFixture repo;
  repo.commit("lines", {{"later/a.txt", hundred_lines()}});
  repo.git({"rm", "-q", "--cached", "later/a.txt"});
  EXPECT_EQ(commit_with_subject(page_commits(repo), "lines").additions, 100u);

  testing::write_file(repo.path() / "later" / ".gitattributes", "*.txt -diff\n");
  repo.git({"add", "later/a.txt"});
  const auto after = page_commits(repo);
  EXPECT_EQ(commit_with_subject(after, "lines").additions, 0u);
  expect_counts_as_git(repo, after, "after");
}

// The page's counts as a new process reads them: its own kept counts over
// `folder`, read through the library or the command line.
std::vector<CommitSummary> counted_anew(const GitFixture& repo, const std::filesystem::path& folder,
                                        bool library) {
  KeptLineCounts kept([folder] { return std::optional<std::filesystem::path>(folder); });
  auto reads = HistoryReads::open(repo.path(), library, library::default_reader_opener());
  const auto git_dir = repo.path() / ".git";
  reads.keep_line_counts({repo.path(), git_dir, git_dir, repo.path()}, kept);
  auto page = collect_cli_raw_commits(repo.path(), {{"refs/heads/main", ""}}, 0, 50, {});
  if (!page) throw std::runtime_error(page.error().message());
  if (auto done = populate_commit_stats(repo.path(), *page, reads); !done) {
    throw std::runtime_error(done.error().message());
  }
  kept.flush();
  return *page;
}

// Git reads a work tree's attributes file in a folder the index does not
// hold, for the paths history has there; a count kept before such a file
// came would not follow it, in this process or in a new one.
TEST(KeptLineCountKey, AnAttributesFileInAFolderTheIndexDoesNotHoldIsRead) {
  struct Case {
    std::string name;
    std::function<void(GitFixture&)> leave_index;
  };
  const std::vector<Case> cases{
      {"a folder taken out of the index",
       [](GitFixture& repo) { repo.git({"rm", "-q", "-r", "--cached", "later"}); }},
      {"a folder only history holds",
       [](GitFixture& repo) {
         repo.git({"rm", "-q", "-r", "later"});
         repo.git({"commit", "-q", "-m", "gone"});
       }},
  };
  for (const auto& test : cases) {
    for (const bool library : {true, false}) {
      SCOPED_TRACE(test.name + (library ? ", library" : ", command line"));
      GitFixture repo;
      repo.commit("base", {{"b.txt", "b\n"}});
      repo.commit("lines", {{"later/a.txt", hundred_lines()}, {"later/deeper/c.txt", hundred_lines()}});
      test.leave_index(repo);
      const auto folder = repo.root() / "kept";
      EXPECT_EQ(commit_with_subject(page_commits(repo), "lines").additions, 200u);
      EXPECT_EQ(commit_with_subject(counted_anew(repo, folder, library), "lines").additions, 200u);

      testing::write_file(repo.path() / "later" / ".gitattributes", "*.txt -diff\n");
      const auto same_process = page_commits(repo);
      EXPECT_EQ(commit_with_subject(same_process, "lines").additions, 0u);
      expect_counts_as_git(repo, same_process, "same process");
      const auto new_process = counted_anew(repo, folder, library);
      EXPECT_EQ(commit_with_subject(new_process, "lines").additions, 0u);
      expect_counts_as_git(repo, new_process, "new process");
    }
  }
}

// Paths Git quotes in its count lines name the folders they are in.
TEST(KeptLineCountKey, QuotedPathsAreReadAsTheirBytes) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"plain/a.txt", "plain/a.txt"},
      {"\"odd\\377/\\303\\251t\\303\\251.txt\"", "odd\xff/\xc3\xa9t\xc3\xa9.txt"},
      {"\"tab\\there/quote\\\"back\\\\slash\"", "tab\there/quote\"back\\slash"},
      {"\"", "\""},
  };
  for (const auto& [printed, path] : cases) EXPECT_EQ(unquoted_path(printed), path) << printed;
}

// A commit whose parents Git now sees differently is counted again: a graft
// (a replace reference, or a line of the older info/grafts file) makes a
// one-line change a root that adds its whole file, and undoing the graft
// brings the one-line count back.
TEST(KeptLineCountKey, AGraftChangesTheCountsOfItsCommit) {
  struct Graft {
    std::string name;
    std::function<void(GitFixture&, const std::string& commit)> make;
    std::function<void(GitFixture&, const std::string& commit)> undo;
  };
  const auto grafts_file = [](GitFixture& repo) { return repo.path() / ".git" / "info" / "grafts"; };
  const std::vector<Graft> grafts{
      {"replace reference",
       [](GitFixture& repo, const std::string& commit) { repo.git({"replace", "--graft", commit}); },
       [](GitFixture& repo, const std::string& commit) { repo.git({"replace", "-d", commit}); }},
      {"info/grafts",
       [&](GitFixture& repo, const std::string& commit) { testing::write_file(grafts_file(repo), commit + "\n"); },
       [&](GitFixture& repo, const std::string&) { std::filesystem::remove(grafts_file(repo)); }},
  };
  for (const auto& graft : grafts) {
    SCOPED_TRACE(graft.name);
    GitFixture repo;
    const auto text = hundred_lines();
    repo.commit("base", {{"a.txt", text}});
    auto changed = text;
    changed.replace(0, 1, "x");
    const auto change = repo.commit("change", {{"a.txt", changed}});
    EXPECT_EQ(commit_with_subject(page_commits(repo), "change").additions, 1u);

    graft.make(repo, change);
    const auto grafted = page_commits(repo);
    EXPECT_EQ(commit_with_subject(grafted, "change").additions, 100u);
    EXPECT_EQ(commit_with_subject(grafted, "change").deletions, 0u);
    expect_counts_as_git(repo, grafted, "grafted");

    graft.undo(repo, change);
    EXPECT_EQ(commit_with_subject(page_commits(repo), "change").additions, 1u);
  }
}

// A shallow clone's oldest commit is counted as a root; deepened, as Git now
// counts it.
TEST(KeptLineCountKey, AnUnshallowedCloneCountsItsBoundaryAgain) {
  GitFixture repo;
  const auto text = hundred_lines();
  repo.commit("base", {{"a.txt", text}});
  auto changed = text;
  changed.replace(0, 1, "x");
  repo.commit("change", {{"a.txt", changed}});
  const auto clone = repo.root().path() / "clone";
  repo.git({"clone", "-q", "--depth", "1", "file://" + repo.path().string(), clone.string()});

  const auto shallow = page_commits(clone);
  ASSERT_EQ(shallow.size(), 1u);
  EXPECT_EQ(shallow[0].additions, 100u);

  repo.git({"-C", clone.string(), "fetch", "-q", "--unshallow"});
  const auto deepened = page_commits(clone);
  ASSERT_EQ(deepened.size(), 2u);
  EXPECT_EQ(commit_with_subject(deepened, "change").additions, 1u);
  EXPECT_EQ(commit_with_subject(deepened, "change").deletions, 1u);
  expect_counts_as_git(clone, deepened, "deepened");
}

// Waits until `done` holds; false after half a minute.
bool eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A page that needs counts another page is reading waits for that read:
// each commit's counts are asked of Git once. Git's count run is held open
// until the second page has either joined it or started its own.
TEST(KeptLineCountKey, APageJoinsTheCountsAnotherPageIsReading) {
  GitFixture repo;
  for (const char* text : {"1\n", "1\n2\n", "2\n"}) repo.commit(text, {{"a.txt", text}});
  const auto bin = repo.root() / "bin";
  std::filesystem::create_directories(bin);
  const auto runs = bin / "git-runs";
  const auto gate = repo.root() / "gate";
  testing::write_script(bin / "git",
                        "echo \"$*\" >> \"" + runs.string() + "\"\n" +
                            "case \"$*\" in *--numstat*) while [ ! -e \"" + gate.string() +
                            "\" ]; do sleep 0.01; done;; esac\nexec git \"$@\"\n");
  testing::ScopedEnvironment environment;
  environment.set("QUORVANTA_GIT", (bin / "git").string());
  discovery_cache::advance();
  const auto count_runs = [&] {
    if (!std::filesystem::exists(runs)) return std::size_t{0};
    const auto text = testing::read_file(runs);
    std::size_t count = 0;
    for (auto at = text.find("--numstat"); at != std::string::npos; at = text.find("--numstat", at + 1)) ++count;
    return count;
  };

  auto first = std::async(std::launch::async, [&] { return page_commits(repo); });
  ASSERT_TRUE(eventually([&] { return count_runs() == 1; }));
  auto second = std::async(std::launch::async, [&] { return page_commits(repo); });
  const bool settled = eventually([&] {
    return KeptLineCounts::process_wide().in_flight().waiting() == 1 || count_runs() > 1;
  });
  testing::write_file(gate, "");
  ASSERT_TRUE(settled);
  const auto first_page = first.get();
  const auto second_page = second.get();
  EXPECT_EQ(count_runs(), 1u) << testing::read_file(runs);
  ASSERT_EQ(first_page.size(), 3u);
  ASSERT_EQ(second_page.size(), 3u);
  for (std::size_t index = 0; index < first_page.size(); ++index) {
    EXPECT_EQ(second_page[index].additions, first_page[index].additions);
    EXPECT_EQ(second_page[index].deletions, first_page[index].deletions);
  }
}

// The key's configuration is read again only when a file it came from changed.
TEST(KeptLineCountKey, ASecondPageReadsNoConfiguration) {
  GitFixture repo;
  repo.commit("text", {{"notes.txt", "1\n2\n"}});
  std::filesystem::create_directories(repo.root() / "bin");
  const testing::CountedGit git(repo.root() / "bin");
  discovery_cache::advance();
  const auto configuration_reads = [&] {
    const auto runs = testing::read_file(repo.root() / "bin" / "git-runs");
    std::size_t reads = 0;
    for (auto at = runs.find(" config "); at != std::string::npos; at = runs.find(" config ", at + 1)) ++reads;
    return reads;
  };
  page_commits(repo);
  const auto first = configuration_reads();
  ASSERT_GT(first, 0u);
  page_commits(repo);
  EXPECT_EQ(configuration_reads(), first) << testing::read_file(repo.root() / "bin" / "git-runs");
}

}  // namespace
}  // namespace quorvanta::history
