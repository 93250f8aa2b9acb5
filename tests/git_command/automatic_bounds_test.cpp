// What the program's own runs take from settings they honour stays bounded:
// a configuration past what is read is declined with a notice (once, not on
// every run), reads take no optional lock and rewrite no index, the
// automatic fetch offers no other repository's commits and starts no
// housekeeping. Each against the same repository's user actions, which
// behave as Git does.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "git_command/git_command.hpp"
#include "git_command/run_origin.hpp"
#include "remote_actions/fetch.hpp"
#include "support/counted_git.hpp"
#include "support/git_fixture.hpp"
#include "support/git_output.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"

namespace quorvanta::git_command {
namespace {

namespace fs = std::filesystem;
using quorvanta::testing::GitFixture;

std::size_t listings(const fs::path& log) {
  if (!fs::exists(log)) return 0;
  std::ifstream in(log);
  std::size_t count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("config --list") != std::string::npos) ++count;
  }
  return count;
}

std::string text_of(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AutomaticBounds, AConfigurationPastTheBoundsDeclinesTheProgramsOwnRunsOnceWithANotice) {
  struct Case {
    std::string name;
    std::function<void(const fs::path& repository)> grow;
    // A configuration file past the bound is declined from its size alone,
    // without a listing; the others after one.
    std::size_t most_listings = 1;
    std::string reason;
  };
  const std::vector<Case> cases{
      // Every driver's program is replaced: more settings than a run is given.
      {"drivers", [](const fs::path& repository) {
         std::ofstream config(repository / ".git" / "config", std::ios::app);
         for (int driver = 0; driver < 3'000; ++driver) {
           config << "[filter \"d" << driver << "\"]\n\tclean = c" << driver << "\n";
         }
       }, 1, "settings to replace"},
      // A value larger than a configuration file is read.
      {"value", [](const fs::path& repository) {
         std::ofstream(repository / ".git" / "config", std::ios::app)
             << "[mytool]\n\tnote = " << std::string(2 << 20, 'x') << "\n";
       }, 0, "config holds"},
      // An included file whose settings list beyond the bound.
      {"include", [](const fs::path& repository) {
         std::ofstream(repository / "big.inc") << "[mytool]\n\tnote = " << std::string(3 << 20, 'y') << "\n";
         std::ofstream(repository / ".git" / "config", std::ios::app) << "[include]\n\tpath = ../big.inc\n";
       }, 1, "bytes of settings"},
  };
  for (const auto& [name, grow, most_listings, reason] : cases) {
    SCOPED_TRACE(name);
    GitFixture repo;
    repo.commit("first", {{"a.txt", "a\n"}});
    grow(repo.path());
    const quorvanta::testing::CountedGit counted(repo.root().path() / "counted");
    const auto log = repo.root().path() / "counted" / "git-runs";
    for (int run = 0; run < 3; ++run) {
      const auto declined = run_stdout(repo.path(), {"status", "--porcelain"});
      EXPECT_FALSE(declined.has_value());
      if (declined) continue;
      EXPECT_NE(declined.error().message().find("its configuration is larger than Quorvanta reads on its own"),
                std::string::npos)
          << declined.error().message();
      EXPECT_NE(declined.error().message().find(reason), std::string::npos) << declined.error().message();
    }
    // Read and decided once while the files are unchanged.
    EXPECT_LE(listings(log), most_listings);
    const ActingFor user(RunOrigin::User);
    const auto own = run_stdout(repo.path(), {"status", "--porcelain"});
    EXPECT_TRUE(own.has_value()) << own.error().message();
  }
}

// A read after a change of a file's times alone: Git would refresh the index
// (and take its lock) to record them; the program's own read leaves the
// index as it is, the user's behaves as Git does.
TEST(AutomaticBounds, TheProgramsOwnReadsNeitherLockNorRewriteTheIndex) {
  GitFixture repo;
  repo.commit("first", {{"a.txt", "a\n"}, {"b.txt", "b\n"}});
  const auto index = repo.path() / ".git" / "index";
  const auto stamp = [&index] {
    struct stat info {};
    ::stat(index.c_str(), &info);
    return std::pair{info.st_ino, info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec};
  };
  const auto touch = [&repo] {
    const timespec later[2] = {{::time(nullptr) + 60, 0}, {::time(nullptr) + 60, 0}};
    ::utimensat(AT_FDCWD, (repo.path() / "a.txt").c_str(), later, 0);
  };
  touch();
  const auto before = stamp();
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"diff", "--numstat"}, {"diff", "--", "a.txt"}, {"status", "--porcelain"}}) {
    const auto output = run_stdout(repo.path(), arguments);
    ASSERT_TRUE(output.has_value()) << output.error().message();
    EXPECT_EQ(*output, "") << arguments.front();  // the content is unchanged
    EXPECT_EQ(stamp(), before) << arguments.front();
    EXPECT_FALSE(fs::exists(repo.path() / ".git" / "index.lock"));
  }
  const ActingFor user(RunOrigin::User);
  ASSERT_TRUE(run_stdout(repo.path(), {"diff", "--", "a.txt"}).has_value());
  EXPECT_NE(stamp(), before);
}

// A remote, a clone of it whose objects/info/alternates lends it the objects
// of another local repository, and a commit on the remote to fetch.
class LentObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& root = repo_.root().path();
    remote_ = root / "remote.git";
    repo_.commit("first", {{"a.txt", "a\n"}});
    repo_.git({"init", "-q", "--bare", remote_.string()});
    repo_.git({"remote", "add", "origin", remote_.string()});
    repo_.git({"push", "-q", "-u", "origin", "main"});
    lender_ = root / "lender";
    repo_.git({"clone", "-q", "-b", "main", remote_.string(), lender_.string()});
    quorvanta::testing::write_file(lender_ / "private.txt", "not for the remote\n");
    repo_.git({"-C", lender_.string(), "add", "private.txt"});
    repo_.git({"-C", lender_.string(), "-c", "user.name=L", "-c", "user.email=l@example.com",
               "commit", "-q", "-m", "private"});
    private_ = quorvanta::testing::trimmed(repo_.git({"-C", lender_.string(), "rev-parse", "HEAD"}));
    quorvanta::testing::write_file(repo_.path() / ".git" / "objects" / "info" / "alternates",
                                   (lender_ / ".git" / "objects").string() + "\n");
  }

  void publish(const std::string& name) {
    const auto other = repo_.root().path() / ("other-" + name);
    repo_.git({"clone", "-q", "-b", "main", remote_.string(), other.string()});
    quorvanta::testing::write_file(other / (name + ".txt"), name + "\n");
    repo_.git({"-C", other.string(), "add", "."});
    repo_.git({"-C", other.string(), "-c", "user.name=O", "-c", "user.email=o@example.com",
               "commit", "-q", "-m", name});
    repo_.git({"-C", other.string(), "push", "-q", "origin", "HEAD:main"});
  }

  GitFixture repo_;
  fs::path remote_;
  fs::path lender_;
  std::string private_;
};

// Alternates lend objects to read; the automatic fetch does not offer the
// lender's commits to the remote as `have` lines. The user's Fetch does, as
// Git does.
TEST_F(LentObjects, TheAutomaticFetchOffersNoCommitOfTheLender) {
  const auto trace = repo_.root().path() / "packets";
  quorvanta::testing::ScopedEnvironment environment;
  publish("one");
  environment.set("GIT_TRACE_PACKET", trace.string());
  ASSERT_TRUE(remote_actions::fetch_all_remotes(repo_.path(), true, true,
                                                remote_actions::FetchTagMode::Normal));
  const auto automatic = text_of(trace);
  EXPECT_NE(automatic.find("have "), std::string::npos) << automatic;  // it negotiated
  EXPECT_EQ(automatic.find("have " + private_), std::string::npos);

  fs::remove(trace);
  environment.unset("GIT_TRACE_PACKET");
  publish("two");
  environment.set("GIT_TRACE_PACKET", trace.string());
  const ActingFor user(RunOrigin::User);
  ASSERT_TRUE(remote_actions::fetch_all_remotes(repo_.path(), false, true,
                                                remote_actions::FetchTagMode::Normal));
  EXPECT_NE(text_of(trace).find("have " + private_), std::string::npos);
}

// Housekeeping Git would start after a fetch (gc.auto, maintenance.auto)
// never starts on the automatic fetch, whatever the repository's numbers
// would make it cost; the user's Fetch starts it as Git does.
TEST_F(LentObjects, TheAutomaticFetchStartsNoHousekeeping) {
  repo_.git({"config", "gc.auto", "1"});
  repo_.git({"config", "gc.autoPackLimit", "1"});
  repo_.git({"config", "pack.window", "2000"});
  const auto trace = repo_.root().path() / "trace";
  quorvanta::testing::ScopedEnvironment environment;
  publish("one");
  environment.set("GIT_TRACE", trace.string());
  ASSERT_TRUE(remote_actions::fetch_all_remotes(repo_.path(), true, true,
                                                remote_actions::FetchTagMode::Normal));
  const auto automatic = text_of(trace);
  EXPECT_NE(automatic.find("fetch"), std::string::npos);
  EXPECT_EQ(automatic.find("maintenance"), std::string::npos) << automatic;
  EXPECT_EQ(automatic.find(" gc "), std::string::npos) << automatic;

  fs::remove(trace);
  environment.unset("GIT_TRACE");
  publish("two");
  environment.set("GIT_TRACE", trace.string());
  const ActingFor user(RunOrigin::User);
  ASSERT_TRUE(remote_actions::fetch_all_remotes(repo_.path(), false, true,
                                                remote_actions::FetchTagMode::Normal));
  EXPECT_NE(text_of(trace).find("maintenance run --auto"), std::string::npos);
}

}  // namespace
}  // namespace quorvanta::git_command
