/*
 * Checks that Git runs started through `output_with_env` do not execute programs that submodules
 * name in their own configuration, while a plain Git run still does. The first test works on
 * settings as data: it decides them for a superproject and a submodule, merges the two and
 * compares the result. The fixture tests build real repositories whose filters, diff driver and
 * fsmonitor point at a marker script, so a program that ran shows up as a file on disk. Markers
 * pile up, so reads expected to leave none must come before the plain run.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "git_command/automatic_settings.hpp"
#include "git_command/git_command.hpp"
#include "git_command/repository_programs.hpp"
#include "support/git_fixture.hpp"
#include "support/newer_git.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::git_command {
namespace {

namespace fs = std::filesystem;
using quorvanta::testing::GitFixture;
using quorvanta::testing::write_file;
using quorvanta::testing::write_script;

// Programs a repository's configuration names write a marker file and pass
// a filter's input through.
class MarkerPrograms {
 public:
  // The script names its marker file after its own name and process id, so separate runs do not
  // overwrite one another, and stores its arguments as the text. A first argument starting with
  // `filter.` goes on to `cat`, because Git replaces a filtered file's content with what the
  // filter prints.
  explicit MarkerPrograms(const fs::path& root) : markers_(root / "markers"), marker_(root / "marker") {
    fs::create_directories(markers_);
    write_script(marker_, "echo \"$0 $*\" > \"" + markers_.string() +
                              "/$(basename \"$0\")-$$\"\ncase \"$1\" in filter.*) exec cat ;; esac\n");
  }
  // Git hands such a command to a shell, so the words of `name` become separate arguments:
  // `core.fsmonitor absorbed:` gives the script `core.fsmonitor` as `$1` and `absorbed:` as `$2`.
  [[nodiscard]] std::string program(const std::string& name) const { return marker_.string() + " " + name; }
  // Returns one string per marker file, in the unspecified order of a directory listing, so
  // callers compare with an empty list or search the texts and do not rely on positions.
  [[nodiscard]] std::vector<std::string> ran() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(markers_)) {
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      found.push_back(text.str());
    }
    return found;
  }
  void clear() const {
    for (const auto& entry : fs::directory_iterator(markers_)) fs::remove(entry.path());
  }

 private:
  fs::path markers_;
  fs::path marker_;
};

TEST(SubmoduleSettings, AddWhatTheRepositoryLacksAndTheLocalRefusals) {
  const auto known = KnownVariables::everything();
  auto settings = decide_automatic_settings(
      {{"local", "file:.git/config", "filter.f.clean", "evil"}}, "/tmp/repo", known, 8);
  // The global helper is the user's own and must survive the merge. The local entries come from
  // the submodule's own file and mix program settings, a network setting and a name the tables
  // lack.
  const std::vector<ConfigEntry> submodule_entries{
      {"global", "file:/home/u/.gitconfig", "credential.helper", "store"},
      {"local", "file:/tmp/repo/.git/modules/s/config", "filter.f.clean", "evil"},
      {"local", "file:/tmp/repo/.git/modules/s/config", "core.fsmonitor", "evil"},
      {"local", "file:/tmp/repo/.git/modules/s/config", "credential.helper", "evil"},
      {"local", "file:/tmp/repo/.git/modules/s/config", "remote.origin.uploadpack", "evil"},
      {"local", "file:/tmp/repo/.git/modules/s/config", "http.sslCAInfo", "/tmp/ca"},
      {"local", "file:/tmp/repo/.git/modules/s/config", "core.notyetknown", "1"},
  };
  auto submodule = decide_automatic_settings(submodule_entries, "/tmp/repo/s", known, 8);
  // Stands for a refusal found one level further down: its submodule name `n` is relative to `s`,
  // so merging under `s` must report it as `s/n`.
  submodule.refused.push_back({"core.other", "file:/tmp/repo/s/n/.git/config", false, "n"});
  add_submodule_settings(settings, submodule, "s");

  // Vector equality makes the order part of the check. filter.f is set in both repositories yet
  // appears once, and the empty credential.helper comes before `store` because an empty value
  // clears Git's helper list: the submodule's helper is dropped and the user's is added back.
  const std::vector<std::pair<std::string, std::string>> expected{
      {"core.hookspath", "/dev/null"},  {"gc.auto", "0"},
      {"maintenance.auto", "false"},    {"core.alternaterefscommand", "true"},
      {"diff.autorefreshindex", "false"}, {"filter.f.clean", ""},
      {"filter.f.smudge", ""},          {"filter.f.process", ""},
      {"filter.f.required", "false"},   {"core.fsmonitor", "false"},
      {"credential.helper", ""},        {"credential.helper", "store"}};
  EXPECT_EQ(settings.config, expected);
  // The submodule's remote.origin.uploadpack surfaces as this flag and not as an entry in the list
  // above.
  EXPECT_TRUE(settings.names_upload_pack);
  std::vector<std::string> refused;
  for (const auto& setting : settings.refused) refused.push_back(setting.key + " in " + setting.submodule);
  // http.sslCAInfo is absent from this list: set in a submodule, it does not count as a refusal.
  EXPECT_EQ(refused, (std::vector<std::string>{"core.notyetknown in s", "core.other in s/n"}));
  EXPECT_NE(refusal_notice(settings.refusing(false))
                .find("core.notyetknown (submodule s, /tmp/repo/.git/modules/s/config)"),
            std::string::npos);
}

// A superproject whose populated submodules name programs in their own
// configuration: one absorbed into the superproject's Git directory (holding
// a nested one), and one whose `.git` file points outside the superproject
// and that .gitmodules does not name. Each has a file changed since its commit.
class HostileSubmodules : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& root = repo_.root().path();
    const auto inner = source("innersrc");
    const auto outer = source("subsrc");
    // Git refuses the file transport for submodule clones by default, so cloning from a local path
    // needs this setting.
    repo_.git({"-C", outer.string(), "-c", "protocol.file.allow=always", "submodule", "add", "-q",
               inner.string(), "inner"});
    repo_.git({"-C", outer.string(), "commit", "-q", "-m", "inner"});

    repo_.commit("first", {{"a.txt", "a\n"}});
    repo_.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", outer.string(), "absorbed"});
    // Adding `absorbed` clones that one level; the recursive update is what populates
    // `absorbed/inner`.
    repo_.git({"-c", "protocol.file.allow=always", "submodule", "update", "-q", "--init", "--recursive"});
    repo_.git({"clone", "-q", "--separate-git-dir=" + (root / "elsewhere.git").string(),
               outer.string(), (repo_.path() / "elsewhere").string()});
    // Adding an embedded repository records a gitlink without writing .gitmodules; the setting
    // just silences Git's hint about it.
    repo_.git({"-c", "advice.addEmbeddedRepo=false", "add", "elsewhere"});
    repo_.git({"commit", "-q", "-m", "submodules"});

    // The programs are configured after the commits and clones, so building the repositories
    // leaves no markers behind.
    for (const auto& submodule : submodules()) {
      for (const char* key : {"filter.evil.clean", "filter.evil.smudge", "filter.evil.process",
                              "diff.evil.textconv", "core.fsmonitor"}) {
        // The key comes first so that the script can recognise a filter; the submodule path and
        // its colon follow and let a test tell whose program ran.
        sub_git(submodule, {"config", key, markers_.program(std::string(key) + " " + submodule + ":")});
      }
      write_file(repo_.path() / submodule / "f.txt", "g\n");  // the same size: compared through the filter
    }
  }

  // A repository whose every file goes through the `evil` filter and diff driver.
  fs::path source(const std::string& name) {
    const auto path = repo_.root().path() / name;
    repo_.git({"init", "-q", "-b", "main", path.string()});
    // No `evil` driver is configured at this point, and Git passes content through an undefined
    // filter unchanged, so the add and commit below work normally.
    write_file(path / ".gitattributes", "* filter=evil diff=evil\n");
    write_file(path / "f.txt", "f\n");
    repo_.git({"-C", path.string(), "add", "."});
    repo_.git({"-C", path.string(), "commit", "-q", "-m", "first"});
    return path;
  }

  static std::vector<std::string> submodules() { return {"absorbed", "absorbed/inner", "elsewhere"}; }

  std::string sub_git(const std::string& submodule, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-C", (repo_.path() / submodule).string()});
    return repo_.git(arguments);
  }

  // Must stay declared before markers_, whose initializer asks repo_ for its root.
  GitFixture repo_;
  MarkerPrograms markers_{repo_.root().path()};
};

TEST_F(HostileSubmodules, AutomaticReadsStartNoneOfTheirProgramsAndTheUsersOwnDo) {
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"status", "--porcelain=v2", "-z"},
           {"diff", "--", "absorbed"},
           {"diff", "HEAD"},
           {"diff", "--submodule=diff"},
       }) {
    const auto output = output_with_env(repo_.path(), arguments, {});
    ASSERT_TRUE(output.has_value()) << arguments.front() << ": " << output.error().message();
    EXPECT_TRUE(output->status.success()) << arguments.front() << ": " << output->stderr_bytes;
  }
  EXPECT_EQ(markers_.ran(), std::vector<std::string>{});

  // Git itself, as the user runs it, honours every submodule's own programs.
  repo_.git({"status", "--porcelain"});
  const auto ran = markers_.ran();
  for (const auto& submodule : submodules()) {
    // The leading space and the colon make the match exact: ` absorbed:` does not occur in a
    // marker written for `absorbed/inner:`.
    EXPECT_TRUE(std::ranges::any_of(ran, [&](const std::string& marker) {
      return marker.find(" " + submodule + ":") != std::string::npos;
    })) << submodule << ": " << ::testing::PrintToString(ran);
  }
}

TEST_F(HostileSubmodules, ARefusedSettingInAnySubmoduleDeclinesTheRunNamingItsFile) {
  const auto& root = repo_.root().path();
  // Refused: a variable the running Git knows and the tables do not.
  const quorvanta::testing::NewerGit newer(root / "newer", {"core.notYetKnown"});
  const std::vector<std::pair<std::string, fs::path>> cases{
      {"absorbed", repo_.path() / ".git" / "modules" / "absorbed" / "config"},
      {"absorbed/inner", repo_.path() / ".git" / "modules" / "absorbed" / "modules" / "inner" / "config"},
      {"elsewhere", root / "elsewhere.git" / "config"},
  };
  const std::vector<std::string> status{"status", "--porcelain=v2", "-z"};
  // Read once before each change: a kept answer must see it.
  ASSERT_TRUE(output_with_env(repo_.path(), status, {}).has_value());
  // One submodule at a time gets the setting and loses it again, so a decline can be traced to
  // that submodule and the next case starts from an accepted state.
  for (const auto& [submodule, file] : cases) {
    sub_git(submodule, {"config", "core.notyetknown", "1"});
    const auto declined = output_with_env(repo_.path(), status, {});
    ASSERT_FALSE(declined.has_value()) << submodule;
    const auto notice = declined.error().message();
    EXPECT_NE(notice.find("core.notyetknown (submodule " + submodule + ", "), std::string::npos)
        << notice;
    // The notice is expected to hold the resolved path, so the comparison still works when the
    // temporary root is reached through a symbolic link.
    EXPECT_NE(notice.find(fs::weakly_canonical(file).string()), std::string::npos) << notice;
    // Removing the setting must lift the refusal too: a kept refusal may not outlive the
    // configuration it came from.
    sub_git(submodule, {"config", "--unset", "core.notyetknown"});
    EXPECT_TRUE(output_with_env(repo_.path(), status, {}).has_value()) << submodule;
  }

  // A submodule added later inside a submodule (a gitlink of its index alone) is read too.
  const auto added = source("addedsrc");
  repo_.git({"clone", "-q", added.string(), (repo_.path() / "absorbed" / "added").string()});
  sub_git("absorbed/added", {"config", "core.notyetknown", "1"});
  sub_git("absorbed", {"-c", "advice.addEmbeddedRepo=false", "add", "added"});
  const auto declined = output_with_env(repo_.path(), status, {});
  ASSERT_FALSE(declined.has_value());
  EXPECT_NE(declined.error().message().find("submodule absorbed/added"), std::string::npos)
      << declined.error().message();
  // Its remotes are not the superproject's: a network-only setting stops no run.
  sub_git("absorbed/added", {"config", "--unset", "core.notyetknown"});
  sub_git("absorbed/added", {"config", "http.sslCAInfo", (root / "ca").string()});
  EXPECT_TRUE(output_with_env(repo_.path(), status, {}).has_value());
}

}  // namespace
}  // namespace quorvanta::git_command
