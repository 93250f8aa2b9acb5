#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <sstream>

#include "git_command/cancellable.hpp"
#include "git_command/git_command.hpp"
#include "git_command/automatic_settings.hpp"
#include "git_command/repository_programs.hpp"
#include "support/temp_directory.hpp"
#include "support/git_fixture.hpp"
#include "support/stand_in.hpp"

namespace quorvanta::git_command {
namespace {

namespace fs = std::filesystem;
using quorvanta::testing::GitFixture;
using quorvanta::testing::write_script;

std::vector<ConfigEntry> listing(std::initializer_list<std::array<const char*, 3>> rows) {
  std::vector<ConfigEntry> entries;
  for (const auto& [scope, key, value] : rows) {
    const std::string origin = std::string(scope) == "global" ? "file:/home/u/.gitconfig"
                                                              : "file:.git/config";
    entries.push_back({scope, origin, key, value});
  }
  return entries;
}

// Each value a key is given, in the order the settings give them.
std::multimap<std::string, std::string> given(const AutomaticSettings& settings) {
  std::multimap<std::string, std::string> values;
  for (const auto& [key, value] : settings.config) values.emplace(key, value);
  return values;
}

TEST(ProgramOverrides, ReplaceTheRepositorysProgramsAndKeepTheUsersOwn) {
  const auto settings = decide_automatic_settings(
      listing({{"global", "filter.lfs.clean", "git-lfs clean -- %f"},
               {"global", "gpg.program", "/usr/bin/gpg2"},
               {"global", "credential.helper", "store"},
               {"global", "remote.up.uploadpack", "/opt/upload-pack"},
               {"global", "core.editor", "vi"},
               {"local", "filter.lfs.clean", "evil"},
               {"local", "filter.Mine.process", "evil"},
               {"local", "diff.pic.textconv", "evil"},
               {"local", "gpg.program", "evil"},
               {"worktree", "gpg.x509.program", "evil"},
               {"local", "core.fsmonitor", "evil"},
               {"local", "remote.origin.uploadpack", "evil"},
               {"local", "remote.up.uploadpack", "evil"},
               {"local", "credential.https://example.com.helper", "evil"},
               {"local", "core.pager", "less"}}),
      "/tmp/repo");
  const std::multimap<std::string, std::string> expected{
      {"core.hooksPath", "/dev/null"},
      {"filter.lfs.clean", "git-lfs clean -- %f"},
      {"filter.Mine.process", ""},
      {"diff.pic.textconv", "cat"},
      {"gpg.program", "/usr/bin/gpg2"},
      {"gpg.x509.program", "gpgsm"},
      {"core.fsmonitor", "false"},
      {"core.pager", "cat"},
      {"filter.Mine.required", "false"},
      {"filter.lfs.required", "false"},
      {"diff.pic.cachetextconv", "false"},
      {"credential.helper", ""},
      {"credential.helper", "store"},
  };
  EXPECT_EQ(given(settings), expected);
  // The list of helpers is emptied first, then the user's own follow.
  const auto helper = std::ranges::find(settings.config, std::string("credential.helper"),
                                        &std::pair<std::string, std::string>::first);
  ASSERT_NE(helper, settings.config.end());
  EXPECT_EQ(helper->second, "");
  EXPECT_TRUE(settings.refused.empty());
  EXPECT_EQ(settings.replaced.textconv, (std::set<std::string, std::less<>>{"pic"}));
  EXPECT_EQ(settings.replaced.clean, (std::set<std::string, std::less<>>{"Mine", "lfs"}));
  // Git keeps the first upload-pack it reads: a fetch names it as an option.
  EXPECT_EQ(settings.upload_pack_option("origin"), "--upload-pack=git-upload-pack");
  EXPECT_EQ(settings.upload_pack_option("up"), "--upload-pack=/opt/upload-pack");
}

TEST(ProgramOverrides, AFileInsideTheRepositoryIsTheRepositorysWhateverItsScope) {
  const ConfigEntry included{"global", "file:/tmp/repo/tools/config", "gpg.program", "evil"};
  const ConfigEntry outside{"global", "file:/tmp/repository-not/config", "gpg.program", "x"};
  EXPECT_TRUE(named_by_repository(included, "/tmp/repo"));
  EXPECT_FALSE(named_by_repository(outside, "/tmp/repo"));
  EXPECT_TRUE(named_by_repository({"local", "file:/elsewhere", "gpg.program", "x"}, "/tmp/repo"));
  EXPECT_EQ(given(decide_automatic_settings({included}, "/tmp/repo")),
            (std::multimap<std::string, std::string>{{"core.hooksPath", "/dev/null"},
                                                     {"gpg.program", "gpg"}}));
}

TEST(ProgramOverrides, ParseTheListingGitWrites) {
  using namespace std::string_literals;
  const std::string text = "global\0file:/h/.gitconfig\0user.name\nA B\0"s +
                           "local\0file:.git/config\0core.bare\0"s;
  const auto entries = parse_config_listing(text);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].key, "user.name");
  EXPECT_EQ(entries[0].value, "A B");
  EXPECT_EQ(entries[1].scope, "local");
  EXPECT_EQ(entries[1].key, "core.bare");
  EXPECT_EQ(entries[1].value, "");
}

// A repository whose own configuration names a marker program for every key
// that names one, and has every hook.
class HostileRepository : public ::testing::Test {
 protected:
  void SetUp() override {
    markers_ = repo_.root().path() / "markers";
    fs::create_directories(markers_);
    const auto marker = repo_.root().path() / "marker";
    // A filter passes its input through; no other program reads Git's input.
    write_script(marker, "echo \"$0 $*\" > \"" + markers_.string() +
                             "/$(basename \"$0\")-$$\"\ncase \"$1\" in filter.*) exec cat ;; esac\n");
    remote_ = repo_.root().path() / "remote.git";
    repo_.git({"init", "-q", "--bare", remote_.string()});
    quorvanta::testing::write_file(repo_.root().path() / "home" / ".gitconfig",
                        "[user]\n\tname = User\n\temail = user@example.com\n");

    repo_.commit("first", {{".gitattributes", "*.txt filter=f diff=d\n*.dat filter=p\n"},
                           {"a.txt", "one\n"},
                           {"b.dat", "data\n"}});
    repo_.git({"remote", "add", "origin", remote_.string()});
    repo_.git({"push", "-q", "origin", "main"});
    quorvanta::testing::write_file(repo_.path() / "a.txt", "one\ntwo\n");

    const std::string m = marker.string();
    for (const char* key :
         {"filter.f.clean", "filter.f.smudge", "filter.p.process", "diff.d.textconv",
          "diff.d.command", "diff.external", "gpg.program", "gpg.ssh.program",
          "gpg.x509.program", "core.fsmonitor", "remote.origin.uploadpack",
          "remote.origin.receivepack", "core.sshCommand", "credential.helper", "core.askPass"}) {
      repo_.git({"config", key, m + " " + key});
    }
    repo_.git({"config", "filter.f.required", "true"});
    repo_.git({"config", "gpg.ssh.allowedSignersFile", (repo_.root().path() / "signers").string()});
    signed_commit("-----BEGIN PGP SIGNATURE-----", "-----END PGP SIGNATURE-----");
    signed_commit("-----BEGIN SSH SIGNATURE-----", "-----END SSH SIGNATURE-----");
    signed_commit("-----BEGIN SIGNED MESSAGE-----", "-----END SIGNED MESSAGE-----");
    for (const char* hook :
         {"pre-commit", "prepare-commit-msg", "commit-msg", "post-commit", "post-checkout",
          "post-merge", "pre-push", "reference-transaction", "post-index-change",
          "fsmonitor-watchman", "pre-auto-gc", "post-rewrite"}) {
      write_script(repo_.path() / ".git" / "hooks" / hook,
                   "echo > \"" + markers_.string() + "/hook-" + hook + "-$$\"\ncat >/dev/null\n");
    }
  }

  // A commit on main carrying a signature of the given kind.
  void signed_commit(const std::string& begin, const std::string& end) {
    auto tree = repo_.git({"rev-parse", "HEAD^{tree}"});
    auto parent = repo_.git({"rev-parse", "HEAD"});
    tree.pop_back();
    parent.pop_back();
    const auto object = repo_.root().path() / "object";
    quorvanta::testing::write_file(object, "tree " + tree + "\nparent " + parent +
                                    "\nauthor A <a@b> 1700000000 +0000\ncommitter A <a@b> "
                                    "1700000000 +0000\ngpgsig " + begin + "\n AAAA\n " + end +
                                    "\n\nsigned\n");
    auto id = repo_.git({"hash-object", "-t", "commit", "-w", object.string()});
    id.pop_back();
    repo_.git({"update-ref", "refs/heads/main", id});
  }

  std::vector<std::string> markers() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(markers_)) {
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      found.push_back(entry.path().filename().string() + ": " + text.str());
    }
    return found;
  }

  GitFixture repo_;
  fs::path markers_;
  fs::path remote_;
};

TEST_F(HostileRepository, AutomaticRunsStartNoneOfItsPrograms) {
  const auto& path = repo_.path();
  const std::vector<std::vector<std::string>> reads{
      {"status", "--porcelain=v2", "-z"},
      {"diff", "--", "a.txt"},
      {"diff", "HEAD", "--", "a.txt"},
      {"diff", "--cached", "HEAD~3", "--", "a.txt"},
      {"log", "-p", "--format=%H %G? %GS", "-4"},
      {"log", "--show-signature", "-3"},
      {"show", "HEAD~3", "--", "a.txt"},
      {"cat-file", "--textconv", "HEAD:a.txt"},
      {"cat-file", "--filters", "HEAD:a.txt"},
      {"cat-file", "--filters", "HEAD:b.dat"},
      {"blame", "--", "a.txt"},
      {"ls-remote", "origin"},
  };
  for (const auto& arguments : reads) {
    const auto output = output_with_env(path, arguments, {});
    ASSERT_TRUE(output.has_value()) << arguments.front();
    EXPECT_TRUE(output->status.success()) << arguments.front() << ": " << output->stderr_bytes;
  }
  EXPECT_TRUE(run_cancellable_operation(path, {"fetch", "origin"}, true).has_value());
  EXPECT_EQ(markers(), std::vector<std::string>{});

  // What the user starts behaves as Git does: the commit runs the hooks and
  // the clean filter the repository names.
  ASSERT_TRUE(run_operation(path, {"commit", "-q", "-a", "-m", "second"}).has_value());
  const auto after = markers();
  auto ran = [&after](std::string_view name) {
    return std::any_of(after.begin(), after.end(),
                       [name](const std::string& marker) { return marker.starts_with(name); });
  };
  EXPECT_TRUE(ran("hook-pre-commit"));
  EXPECT_TRUE(ran("hook-post-commit"));
  EXPECT_TRUE(ran("marker"));
}

}  // namespace
}  // namespace quorvanta::git_command
