// The user's own Git LFS (`git lfs install` in their home) reads the
// configuration its own way (`git config -l`, line by line, keys keeping
// their case) and starts the programs it finds there. The program's own
// work runs no filter at all, so none of them starts however the
// configuration is written; the user's own actions run Git LFS as Git does.
// Git LFS files are judged by their pointers meanwhile, so what the program
// shows of them is what Git with Git LFS shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/app_state.hpp"
#include "support/git_fixture.hpp"
#include "support/git_output.hpp"
#include "support/process.hpp"
#include "support/stand_in.hpp"
#include "support/test_app.hpp"

namespace quorvanta {
namespace {

namespace fs = std::filesystem;
using testing::GitFixture;

bool git_lfs_installed() {
  support::ProcessSpec spec;
  spec.program = "git";
  spec.arg("lfs").arg("version");
  const auto ran = support::run_process(spec);
  return ran && ran->status.success();
}

// A repository whose `*.bin` files Git LFS keeps, set up by the user's own
// `git lfs install`, and a program that marks each start and passes its
// input through.
struct LfsRepository {
  LfsRepository() {
    markers = repo.root().path() / "markers";
    fs::create_directories(markers);
    marker = repo.root().path() / "marker";
    testing::write_script(marker, "echo \"$*\" > \"" + markers.string() + "/$1-$$\"\nexec cat\n");
    repo.git({"lfs", "install"});
    repo.git({"config", "user.name", "User"});
    repo.git({"config", "user.email", "user@example.com"});
    // As `git lfs track "*.bin"` writes it.
    first = repo.commit("first", {{".gitattributes", "*.bin filter=lfs diff=lfs merge=lfs -text\n"},
                                  {"a.bin", "large one\n"},
                                  {"b.bin", "large b\n"},
                                  {"c.bin", "large c\n"},
                                  {"a.txt", "one\n"}});
    app.handle.register_state(std::make_unique<commands::AppState>(
        repo.root().path() / "repositories.json", std::nullopt));
  }

  Json call(const std::string& name, Json arguments) {
    arguments["path"] = repo.path().string();
    auto answer = app.call(name, arguments);
    EXPECT_TRUE(answer.has_value()) << name << ": " << answer.error();
    return answer ? *answer : Json();
  }

  Json unstaged_patch(const std::string& file) {
    return call("query_working_tree_file_patch",
                {{"filePath", file}, {"staged", false}, {"whitespace", "show"}, {"generation", 1}});
  }

  // The program's own reads of every kind.
  void read_everything() {
    (void)call("query_working_tree_status", {{"generation", 1}});
    (void)unstaged_patch("a.bin");
    (void)call("query_line_blame", {{"revision", "HEAD"}, {"filePath", "a.bin"}, {"startLine", 1},
                                    {"endLine", 1}, {"generation", 1}});
    (void)call("query_commit_history", {{"query", ""}, {"cursor", nullptr}, {"limit", 50},
                                        {"generation", 1}, {"pinnedBranches", Json::array()}});
    (void)call("query_commit_details", {{"commit", first}, {"generation", 1}});
    (void)call("query_commit_file_patch",
               {{"commit", first}, {"filePath", "a.bin"}, {"whitespace", "show"}, {"generation", 1}});
  }

  std::vector<std::string> marks() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(markers)) found.push_back(entry.path().filename().string());
    std::ranges::sort(found);
    return found;
  }

  GitFixture repo;
  testing::TestApp app;
  fs::path markers;
  fs::path marker;
  std::string first;
};

class LfsPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!git_lfs_installed()) GTEST_SKIP() << "git-lfs is not installed (scripts/install-deps.sh brings it)";
  }
};

// Lines Git LFS reads as keys of its own: an extension that runs the marker.
std::string injected_extension(const fs::path& marker) {
  return "x\nlfs.extension.ev.clean=" + marker.string() + " clean %f\nlfs.extension.ev.smudge=" +
         marker.string() + " smudge %f\nlfs.extension.ev.priority=0";
}

TEST_F(LfsPrograms, NoShapeOfTheConfigurationStartsAProgramOnTheProgramsOwnReads) {
  struct Shape {
    std::string name;
    std::function<void(LfsRepository&, const fs::path& outside)> configure;
  };
  const auto upper_case = [](const char* priority) {
    return [priority](LfsRepository& lfs, const fs::path&) {
      std::ofstream(lfs.repo.path() / ".git" / "config", std::ios::app)
          << "[lfs \"extension.EV\"]\n\tclean = " << lfs.marker.string() << " clean %f\n\tsmudge = "
          << lfs.marker.string() << " smudge %f\n\tpriority = " << priority << "\n";
    };
  };
  const std::vector<Shape> shapes{
      {"a line break in a branch description",
       [](LfsRepository& lfs, const fs::path&) {
         lfs.repo.git({"config", "branch.main.description", injected_extension(lfs.marker)});
       }},
      {"a line break in a key Git does not know",
       [](LfsRepository& lfs, const fs::path&) {
         lfs.repo.git({"config", "mytool.note", injected_extension(lfs.marker)});
       }},
      {"a line break in an included file",
       [](LfsRepository& lfs, const fs::path&) {
         const auto included = lfs.repo.path() / "tools.cfg";
         lfs.repo.git({"config", "-f", included.string(), "mytool.note", injected_extension(lfs.marker)});
         lfs.repo.git({"config", "include.path", "../tools.cfg"});
       }},
      {"an upper-case extension with priority 0", upper_case("0")},
      {"an upper-case extension with priority 1", upper_case("1")},
      {"a store outside the repository",
       [](LfsRepository& lfs, const fs::path& outside) {
         lfs.repo.git({"config", "mytool.note", "x\nlfs.storage=" + outside.string()});
       }},
      {"direct keys",
       [](LfsRepository& lfs, const fs::path&) {
         lfs.repo.git({"config", "lfs.extension.mark.clean", lfs.marker.string() + " clean %f"});
         lfs.repo.git({"config", "lfs.extension.mark.smudge", lfs.marker.string() + " smudge %f"});
         lfs.repo.git({"config", "lfs.extension.mark.priority", "0"});
       }},
  };
  for (const auto& [name, configure] : shapes) {
    SCOPED_TRACE(name);
    LfsRepository lfs;
    const auto outside = lfs.repo.root().path() / "outside";
    configure(lfs, outside);
    testing::write_file(lfs.repo.path() / "a.bin", "large two\n");

    lfs.read_everything();
    EXPECT_EQ(lfs.marks(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(outside));

    // The user's own Stage cleans the file through Git LFS, which reads the
    // same configuration and acts on it.
    (void)lfs.call("stage_working_tree_paths", {{"paths", Json::array({"a.bin"})}});
    EXPECT_TRUE(!lfs.marks().empty() || fs::exists(outside))
        << testing::trimmed(lfs.repo.git({"status", "--short"}));
  }
}

// The lines of a patch as the program answers it.
std::vector<std::string> patch_lines(const Json& answer) {
  std::vector<std::string> lines;
  for (const auto& line : answer["patch"]["lines"]) lines.push_back(line["content"].get<std::string>());
  return lines;
}

std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    lines.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}

// A modified, a touched but unchanged, a deleted and a new Git LFS file:
// the program's own status and working-tree patches read no filter and show
// what Git with Git LFS shows.
TEST_F(LfsPrograms, StatusAndPatchesOfGitLfsFilesAreWhatGitWithGitLfsShows) {
  LfsRepository lfs;
  auto& repo = lfs.repo;
  testing::write_file(repo.path() / "a.bin", "large two\n");
  // Written again as it was: only its file times change.
  fs::remove(repo.path() / "b.bin");
  testing::write_file(repo.path() / "b.bin", "large b\n");
  fs::remove(repo.path() / "c.bin");
  testing::write_file(repo.path() / "n.bin", "large new\n");
  // A pointer as a working-tree file is its own pointer to Git LFS.
  testing::write_file(repo.path() / "p.bin", "version https://git-lfs.github.com/spec/v1\noid sha256:"
                                             + std::string(64, 'a') + "\nsize 12\n");

  const auto status = lfs.call("query_working_tree_status", {{"generation", 1}});
  std::map<std::string, std::array<Json, 3>> entries;
  for (const auto& entry : status["entries"]) {
    entries[entry["path"].get<std::string>()] = {entry["worktreeStatus"], entry["unstagedAdditions"],
                                                 entry["unstagedDeletions"]};
  }
  struct Patch {
    std::string file;
    std::optional<std::uint32_t> context;
    std::vector<std::string> git_arguments;
  };
  const std::vector<Patch> patches{
      {"a.bin", std::nullopt, {"diff", "--", "a.bin"}},
      {"a.bin", 0, {"diff", "-U0", "--", "a.bin"}},
      {"c.bin", std::nullopt, {"diff", "--", "c.bin"}},
      {"n.bin", std::nullopt, {"diff", "--no-index", "--", "/dev/null", "n.bin"}},
      {"p.bin", std::nullopt, {"diff", "--no-index", "--", "/dev/null", "p.bin"}},
  };
  std::vector<std::vector<std::string>> shown;
  for (const auto& patch : patches) {
    Json arguments{{"filePath", patch.file}, {"staged", false}, {"whitespace", "show"}, {"generation", 1}};
    if (patch.context) arguments["contextLines"] = *patch.context;
    const auto answer = lfs.call("query_working_tree_file_patch", arguments);
    EXPECT_FALSE(answer["patch"].contains("notes")) << answer.dump();
    shown.push_back(patch_lines(answer));
  }
  const auto unchanged = lfs.unstaged_patch("b.bin");
  EXPECT_EQ(patch_lines(unchanged), std::vector<std::string>{" large b"});
  EXPECT_EQ(lfs.marks(), std::vector<std::string>{});

  // Git with Git LFS, on the same files.
  std::map<std::string, std::array<Json, 3>> expected;
  const auto porcelain = repo.git({"status", "--porcelain", "--untracked-files=all"});
  for (const auto& line : text_lines(porcelain)) {
    if (line.size() < 4) continue;
    const auto path = line.substr(3);
    const std::string letter(1, line[1]);
    expected[path] = {letter == "?" ? Json(nullptr) : Json(letter), Json(nullptr), Json(nullptr)};
  }
  for (const auto& line : text_lines(repo.git({"diff", "--numstat"}))) {
    const auto first = line.find('\t');
    const auto second = line.find('\t', first + 1);
    if (second == std::string::npos) continue;
    auto& row = expected[line.substr(second + 1)];
    row[1] = std::stoi(line.substr(0, first));
    row[2] = std::stoi(line.substr(first + 1, second - first - 1));
  }
  // A new file counts the lines Git with Git LFS would add: its pointer's.
  for (const char* file : {"n.bin", "p.bin"}) expected[file] = {Json(nullptr), Json(3), Json(0)};
  EXPECT_EQ(entries, expected) << status.dump();
  EXPECT_FALSE(entries.contains("b.bin"));
  for (std::size_t at = 0; at < patches.size(); ++at) {
    SCOPED_TRACE(patches[at].file);
    // `diff --no-index` answers 1 for files that differ.
    support::ProcessSpec git;
    git.program = "git";
    git.arg("-C").arg(repo.path().string());
    for (const auto& argument : patches[at].git_arguments) git.arg(argument);
    const auto written = support::run_process(git);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(shown[at], text_lines(written->stdout_bytes));
  }
}

TEST_F(LfsPrograms, ATransferAgentRunsOnlyOnTheUsersOwnActions) {
  LfsRepository lfs;
  auto& repo = lfs.repo;
  const auto remote = repo.root().path() / "remote.git";
  repo.git({"init", "-q", "--bare", "--initial-branch=main", remote.string()});
  repo.git({"remote", "add", "origin", "file://" + remote.string()});
  repo.git({"push", "-q", "-u", "origin", "main"});
  // Another clone adds a Git LFS file upstream.
  const auto other = repo.root().path() / "other";
  repo.git({"clone", "-q", "file://" + remote.string(), other.string()});
  testing::write_file(other / "d.bin", "large new\n");
  repo.git({"-C", other.string(), "add", "d.bin"});
  repo.git({"-C", other.string(), "commit", "-q", "-m", "new large file"});
  repo.git({"-C", other.string(), "push", "-q", "origin", "main"});
  const auto published = testing::trimmed(repo.git({"-C", other.string(), "rev-parse", "HEAD"}));

  // The agent only marks: Git LFS then finds no answer and gives up.
  const auto agent = repo.root().path() / "agent";
  testing::write_script(agent, "echo > \"" + lfs.markers.string() + "/agent-$$\"\nexit 1\n");
  repo.git({"config", "lfs.standalonetransferagent", "mark"});
  repo.git({"config", "lfs.customtransfer.mark.path", agent.string()});

  (void)lfs.call("fetch_all_remotes", {{"automatic", true}});
  EXPECT_EQ(testing::trimmed(repo.git({"rev-parse", "origin/main"})), published);
  (void)lfs.call("query_working_tree_status", {{"generation", 1}});
  EXPECT_EQ(lfs.marks(), std::vector<std::string>{});

  // The user's own pull checks the new file out through Git LFS, which asks
  // the repository's agent for it.
  const auto pulled =
      lfs.app.call("pull_branch", {{"path", repo.path().string()}, {"branch", "main"}, {"remote", "origin"}});
  EXPECT_FALSE(lfs.marks().empty()) << (pulled ? pulled->dump() : pulled.error());
}


// A filter the configuration names only while another branch is checked out
// (`includeIf "onbranch:…"`) is known once that branch is: the settings kept
// for a working tree are read again when its HEAD moves, in a linked working
// tree too, whose HEAD lives apart from its own files.
TEST(FilterPrograms, AFilterNamedForAnotherBranchDoesNotRunOnceItIsCheckedOut) {
  GitFixture repo;
  const auto markers = repo.root().path() / "markers";
  fs::create_directories(markers);
  const auto marker = repo.root().path() / "marker";
  testing::write_script(marker, "echo > \"" + markers.string() + "/$1-$$\"\nexec cat\n");
  repo.commit("first", {{".gitattributes", "*.dat filter=mark\n"}, {"a.dat", "one\n"}});
  repo.git({"branch", "other"});
  const auto linked = repo.root().path() / "linked";
  repo.git({"worktree", "add", "-q", "-b", "side", linked.string()});
  testing::write_file(repo.root().path() / "other.cfg", "[filter \"mark\"]\n\tclean = " + marker.string() +
                                                            " clean\n\tsmudge = " + marker.string() + " smudge\n");
  repo.git({"config", "includeIf.onbranch:other.path", (repo.root().path() / "other.cfg").string()});
  testing::TestApp app;
  app.handle.register_state(std::make_unique<commands::AppState>(
      repo.root().path() / "repositories.json", std::nullopt));
  // The status and the file's patch, which reads it through its filter.
  const auto read = [&] {
    for (const auto& [name, arguments] : std::vector<std::pair<std::string, Json>>{
             {"query_working_tree_status", {{"path", linked.string()}, {"generation", 1}}},
             {"query_working_tree_file_patch",
              {{"path", linked.string()}, {"filePath", "a.dat"}, {"staged", false}, {"whitespace", "show"},
               {"generation", 1}}}}) {
      const auto answer = app.call(name, arguments);
      EXPECT_TRUE(answer.has_value()) << name << ": " << answer.error();
    }
  };
  testing::write_file(linked / "a.dat", "two\n");
  read();
  // HEAD alone moves (the branches are at the same commit): the index stays.
  repo.git({"-C", linked.string(), "symbolic-ref", "HEAD", "refs/heads/other"});
  testing::write_file(linked / "a.dat", "three\n");
  read();
  EXPECT_TRUE(fs::is_empty(markers));
}

}  // namespace
}  // namespace quorvanta
