// Line counts kept on disk: a new process (here a new KeptLineCounts over the
// same folder) answers a page's counts without Git, never from a file kept
// under other attributes or one that does not read back whole, and the
// files stay within their bounds.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "app_diagnostics/app_diagnostics.hpp"
#include "history/cli_commits.hpp"
#include "history/count_attributes.hpp"
#include "history/history_reads.hpp"
#include "history/kept_line_counts.hpp"
#include "history/library_opener.hpp"
#include "history/line_count_store.hpp"
#include "history/line_count_totals.hpp"
#include "process_environment/discovery_cache.hpp"
#include "support/counted_git.hpp"
#include "support/diagnostics_capture.hpp"
#include "support/git_fixture.hpp"
#include "support/temp_directory.hpp"
#include "support/process_scopes.hpp"

namespace quorvanta::history {
namespace {

namespace fs = std::filesystem;
using testing::GitFixture;
using testing::total_additions;

// A project with a root .gitattributes (the library counter steps aside), a
// merge and a text file whose counts an attributes change would alter.
class KeptCountsProject {
 public:
  // The side branch leaves main before "more", so both lines have a commit of their own when they
  // merge. The bin folder is made here as well, since show_runs looks for its log there.
  KeptCountsProject() {
    repo_.commit("attributes", {{".gitattributes", "*.md text\n"}});
    repo_.commit("text", {{"notes.txt", "1\n2\n3\n"}, {"readme.md", "a\nb\n"}});
    repo_.git({"checkout", "-q", "-b", "side"});
    repo_.commit("side", {{"side.txt", "s\ns\n"}});
    repo_.git({"checkout", "-q", "main"});
    repo_.commit("more", {{"notes.txt", "1\n2\n3\n4\n"}});
    repo_.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
    fs::create_directories(repo_.root() / "bin");
  }

  [[nodiscard]] const GitFixture& repo() const { return repo_; }
  // A path and nothing more: the folder is not created here, so the store makes it with its own
  // mode, and a case can put a link under this name.
  [[nodiscard]] fs::path folder() const { return repo_.root() / "kept-counts"; }
  [[nodiscard]] fs::path git_dir() const { return repo_.path() / ".git"; }
  [[nodiscard]] RepositoryLayout layout() const { return {repo_.path(), git_dir(), git_dir(), repo_.path()}; }

  // Every commit of main with zero counts.
  [[nodiscard]] std::vector<CommitSummary> commits() const {
    auto read = collect_cli_raw_commits(repo_.path(), {{"refs/heads/main", ""}}, 0, 50, {});
    if (!read) throw std::runtime_error(read.error().message());
    return *read;
  }

  // The counts as a new process reads them: its own kept counts over the
  // folder, the read choice users get.
  std::vector<CommitSummary> counted(KeptLineCounts& kept) const {
    // Opened anew on every call, so what a caller hands from one call to the next is `kept` or its
    // folder.
    auto reads = HistoryReads::open(repo_.path(), true, library::default_reader_opener());
    reads.keep_line_counts(layout(), kept);
    auto page = commits();
    if (auto done = populate_commit_stats(repo_.path(), page, reads); !done) {
      throw std::runtime_error(done.error().message());
    }
    // Callers turn to the folder next: they open a second KeptLineCounts over it or ask file(),
    // which throws while nothing is kept.
    kept.flush();
    return page;
  }

  // Git's own counts of the same commits as the work tree stands now.
  [[nodiscard]] std::vector<CommitSummary> counted_by_git() const {
    auto page = commits();
    if (!populate_cli_commit_stats(repo_.path(), page)) throw std::runtime_error("git show failed");
    return page;
  }

  // Throws unless the folder holds exactly one file, so it fits a project counted under a single
  // set of attributes.
  [[nodiscard]] fs::path file() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder())) files.push_back(entry.path());
    if (files.size() != 1) throw std::runtime_error("expected one kept file");
    return files.front();
  }

 private:
  GitFixture repo_;
};

// The lambda holds its own copy of the path, because callers pass the temporary that folder()
// returns and the function outlives it.
KeptLineCounts::FolderOf in(const fs::path& folder) {
  return [folder] { return std::optional<fs::path>(folder); };
}

// Compares by position, so the order of the commits counts too. The size check comes first to keep
// the indexing in range; when it fails it leaves this helper, not the calling test.
void expect_same_counts(const std::vector<CommitSummary>& actual, const std::vector<CommitSummary>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t index = 0; index < actual.size(); ++index) {
    EXPECT_EQ(actual[index].additions, expected[index].additions) << actual[index].subject;
    EXPECT_EQ(actual[index].deletions, expected[index].deletions) << actual[index].subject;
  }
}

// Counts the places where "show " stands in the log, so two logged show commands give 2. A log
// that was never written means no logged run, hence 0.
std::size_t show_runs(const GitFixture& repo) {
  const auto log = repo.root() / "bin" / "git-runs";
  if (!fs::exists(log)) return 0;
  const auto runs = testing::read_file(log);
  std::size_t shows = 0;
  for (auto at = runs.find("show "); at != std::string::npos; at = runs.find("show ", at + 1)) ++shows;
  return shows;
}

TEST(LineCountStore, ASecondProcessAnswersThePageWithoutGitShow) {
  const KeptCountsProject project;
  const auto expected = project.counted_by_git();
  {
    // The block ends the first KeptLineCounts before the second is made, so the second has the
    // folder to go by and not the first one's memory.
    KeptLineCounts first(in(project.folder()));
    expect_same_counts(project.counted(first), expected);
  }
  // Set up after the expected counts and the first pass, whose own git show runs would otherwise
  // be in the log and spoil the zero below.
  const testing::CountedGit git(project.repo().root() / "bin");
  discovery_cache::advance();
  KeptLineCounts second(in(project.folder()));
  expect_same_counts(project.counted(second), expected);
  EXPECT_EQ(show_runs(project.repo()), 0u) << testing::read_file(project.repo().root() / "bin" / "git-runs");

  struct stat info {};
  ASSERT_EQ(::stat(project.file().c_str(), &info), 0);
  // The mask drops the file type bits. What remains must give access to the owner alone, for the
  // file here and for the folder below.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(project.folder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(LineCountStore, CountsKeptUnderOtherAttributesAreNotUsed) {
  const KeptCountsProject project;
  const auto before = project.counted_by_git();
  {
    KeptLineCounts first(in(project.folder()));
    expect_same_counts(project.counted(first), before);
  }
  // Git now counts text files as binary: no lines at all for them.
  testing::write_file(project.repo().path() / ".gitattributes", "*.txt -diff\n");
  // The rule is in the work tree, uncommitted, and already changes Git's answer: notes.txt loses
  // its 3 + 1 added lines and side.txt its 2, while readme.md still counts.
  const auto after = project.counted_by_git();
  // A precondition: if the total had not fallen, old counts would pass for new ones and the
  // comparison below would show nothing.
  ASSERT_LT(total_additions(after), total_additions(before));
  KeptLineCounts second(in(project.folder()));
  expect_same_counts(project.counted(second), after);
}

struct Damage {
  std::string name;
  std::function<std::string(std::string)> apply;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

class DamagedLineCountFile : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedLineCountFile, IsDeclinedWithItsReasonAndReplaced) {
  const KeptCountsProject project;
  testing::TempDirectory configuration;
  const std::string arguments[] = {"quorvanta", "-v"};
  const quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches;
  app_diagnostics::initialize(configuration.path(), arguments);
  const auto expected = project.counted_by_git();
  {
    KeptLineCounts first(in(project.folder()));
    project.counted(first);
  }
  const auto file = project.file();
  // Done once the first KeptLineCounts is gone, so no later write of its own can mend the file
  // before the second one meets it.
  testing::write_file(file, GetParam().apply(testing::read_file(file)));

  KeptLineCounts second(in(project.folder()));
  expect_same_counts(project.counted(second), expected);
  // Right counts alone would not show that the damage was noticed; the store's entry in the log
  // does.
  EXPECT_NE(testing::read_file(*app_diagnostics::log_file_path()).find("line_count_store"), std::string::npos);
  // The next write replaced the file with one that reads back whole.
  const auto digest = count_attributes_digest(project.layout());
  ASSERT_TRUE(digest.has_value());
  // Read through a bare LineCountStore, with no Git behind it to fill gaps, so the full number of
  // entries must come from the file itself.
  EXPECT_EQ(LineCountStore(project.folder()).read(project.git_dir(), *digest).size(), expected.size());
}

// The first entry's added count with its first digit changed.
std::string changed_digit(std::string bytes) {
  // The first line is a header, and an entry has its id, a space, then the added count: "<id> 3
  // ..." becomes "<id> 1 ...", and a leading 1 becomes 2. Length and layout stay as they were, so
  // only a check of the content can tell.
  const auto entry = bytes.find('\n') + 1;
  const auto count = bytes.find(' ', entry) + 1;
  bytes[count] = bytes[count] == '1' ? '2' : '1';
  return bytes;
}

// CutInsideTheLastEntry takes off the closing "end" line and the last two characters of the entry
// before it, then adds a newline, so the text still stops at a line end. The names become part of
// the test names, which is why they are plain letters without spaces.
INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedLineCountFile,
    ::testing::Values(Damage{"CutShort", [](std::string bytes) { return bytes.substr(0, bytes.size() - 30); }},
                      Damage{"CutInsideTheLastEntry",
                             [](std::string bytes) { return bytes.substr(0, bytes.rfind("\nend ") - 2) + '\n'; }},
                      Damage{"ADigitChanged", changed_digit},
                      Damage{"AnotherVersion",
                             [](std::string bytes) { return bytes.replace(bytes.find(" 1 "), 3, " 2 "); }},
                      Damage{"Empty", [](const std::string&) { return std::string(); }}),
    [](const auto& info) { return info.param.name; });

// What may stand where the kept counts are looked for. Each is declined with
// its reason at once (a FIFO is not waited on, a device not read, a linked
// folder not followed nor made private) and the page gets Git's counts.
struct InTheirPlace {
  std::string name;
  // Called before anything is counted, while `folder` does not exist yet; `file` is the exact path
  // the store will look for, and `elsewhere` an empty folder for a link to lead to.
  std::function<void(const fs::path& folder, const fs::path& file, const fs::path& elsewhere)> make;
  std::string reason;
};

void PrintTo(const InTheirPlace& place, std::ostream* out) { *out << place.name; }

class SomethingElseInTheirPlace : public ::testing::TestWithParam<InTheirPlace> {};

// Small, so that a file of 4,097 bytes is already one too large.
constexpr std::size_t kSmallFileBound = 4096;

TEST_P(SomethingElseInTheirPlace, IsDeclinedWithItsReason) {
  const KeptCountsProject project;
  testing::TempDirectory configuration;
  const testing::DiagnosticsCapture diagnostics(configuration.path());
  const auto digest = count_attributes_digest(project.layout());
  ASSERT_TRUE(digest.has_value());
  // The name depends on the Git directory and the attributes digest. Under another name the
  // obstacle would not be met, and the test would pass without trying it.
  const auto file = LineCountStore(project.folder()).file_of(project.git_dir(), *digest);
  const auto elsewhere = project.repo().root() / "elsewhere";
  fs::create_directories(elsewhere);
  // Set outright, so the umask has no say in the mode compared at the end.
  fs::permissions(elsewhere, fs::perms(0755));
  GetParam().make(project.folder(), file, elsewhere);

  KeptLineCounts kept(in(project.folder()), {.file_bytes = kSmallFileBound});
  expect_same_counts(project.counted(kept), project.counted_by_git());
  const auto logged = diagnostics.lines("line_count_store");
  const auto reason = "reason=" + GetParam().reason;
  EXPECT_TRUE(std::ranges::any_of(logged, [&](const std::string& line) {
    return line.find(reason) != std::string::npos;
  })) << fmt::format("{}", fmt::join(logged, "\n"));
  // A store that went through the linked folder would show here, by a tightened mode or by a file
  // left inside.
  EXPECT_EQ(fs::status(elsewhere).permissions(), fs::perms(0755));
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The same 0700 the store gives its own folder, so a case differs from the usual state just in
// what stands at the file's path.
void private_folder(const fs::path& folder) {
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all);
}

INSTANTIATE_TEST_SUITE_P(
    Places, SomethingElseInTheirPlace,
    ::testing::Values(
        InTheirPlace{"AFifo",
                     [](const fs::path& folder, const fs::path& file, const fs::path&) {
                       private_folder(folder);
                       ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
                     },
                     "not a regular file"},
        InTheirPlace{"ALinkToDevZero",
                     [](const fs::path& folder, const fs::path& file, const fs::path&) {
                       private_folder(folder);
                       // Reading this to its end would never finish.
                       fs::create_symlink("/dev/zero", file);
                     },
                     "a symbolic link"},
        InTheirPlace{"AFileLargerThanTheWriterKeepsIt",
                     [](const fs::path& folder, const fs::path& file, const fs::path&) {
                       private_folder(folder);
                       testing::write_file(file, std::string(kSmallFileBound + 1, '0'));
                     },
                     fmt::format("larger than {} bytes", kSmallFileBound)},
        InTheirPlace{"ALinkedFolder",
                     [](const fs::path& folder, const fs::path&, const fs::path& elsewhere) {
                       // The link takes the folder's own name, so private_folder must not run in
                       // this case.
                       fs::create_symlink(elsewhere, folder);
                     },
                     "folder is a symbolic link"}),
    [](const auto& info) { return info.param.name; });

TEST(LineCountStore, FilesAndTheFolderStayWithinTheirBytes) {
  testing::TempDirectory directory;
  const auto folder = directory.path() / "cache" / "line-counts";
  const LineCountStore store(folder, {.file_bytes = 2'000, .folder_bytes = 5'000});
  // Sixty entries are too many for one file: their ids alone take 60 × 40 = 2,400 characters
  // against a bound of 2,000 bytes, so some have to go.
  const auto counts_of = [](int first) {
    std::vector<KeptCount> counts;
    for (int index = first; index < first + 60; ++index) {
      counts.push_back({fmt::format("{:040x}", index), {static_cast<std::uint64_t>(index), 7}});
    }
    return counts;
  };

  ASSERT_TRUE(store.add("/repository/1", "digest", counts_of(0)).has_value());
  const auto kept = store.read("/repository/1", "digest");
  EXPECT_LE(fs::file_size(store.file_of("/repository/1", "digest")), 2'000u);
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.back(), counts_of(0).back()) << "the newest entries stay";

  // Five full files of 2,000 bytes: the least recently written go.
  const auto now = fs::file_time_type::clock::now();
  // Starting at 100, 200 and so on keeps the ids of the repositories apart. Two full files take
  // about 4,000 bytes and a third would make 6,000, so from there on an add has to remove an older
  // file.
  for (int repository = 1; repository <= 5; ++repository) {
    const auto name = fmt::format("/repository/{}", repository);
    ASSERT_TRUE(store.add(name, "digest", counts_of(repository * 100)).has_value());
    // Adds in quick succession could share a timestamp, so ages are set by hand: repository 1 is
    // nine minutes old, repository 5 five. The call throws if the file is missing, so it also
    // shows that an add does not remove what it just wrote.
    fs::last_write_time(store.file_of(name, "digest"), now - std::chrono::minutes(10 - repository));
  }
  std::uintmax_t total = 0;
  for (const auto& entry : fs::directory_iterator(folder)) total += entry.file_size();
  EXPECT_LE(total, 5'000u);
  // A removed file reads as no counts, not as an error.
  EXPECT_TRUE(store.read("/repository/1", "digest").empty());
  EXPECT_FALSE(store.read("/repository/5", "digest").empty());
}

}  // namespace
}  // namespace quorvanta::history
