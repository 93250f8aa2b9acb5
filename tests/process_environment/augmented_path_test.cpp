#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "process_environment/discovery_cache.hpp"
#include "process_environment/process_environment.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::process_environment {
namespace {

using namespace std::string_literals;
using quorvanta::testing::ScopedEnvironment;
using quorvanta::testing::TempDirectory;
using quorvanta::testing::write_script;

constexpr std::string_view kFixed = "/opt/homebrew/bin:/usr/local/bin:/opt/local/bin:/usr/bin:/bin";

class AugmentedPath : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"PATH", "HOME", "USERPROFILE", "ProgramFiles", "ProgramFiles(x86)"}) {
      environment_.unset(name);
    }
  }
  void use_shell(std::string_view body) {
    write_script(directory_ / "shell", body);
    environment_.set("SHELL", (directory_ / "shell").string());
  }

  TempDirectory directory_;
  ScopedEnvironment environment_;
};

TEST_F(AugmentedPath, WithAnEmptyEnvironmentItIsTheFiveFixedDirectories) {
  use_shell("exit 0\n");
  EXPECT_EQ(augmented_path(), kFixed);
}

TEST_F(AugmentedPath, MergesTheLoginShellPathOurPathAndTheFixedDirectoriesWithoutRepeats) {
  // A chatty login shell: greetings around the real capture command.
  use_shell(R"(echo "Welcome!"
PATH=/login/bin:/usr/bin/:/login/bin
export PATH
/bin/sh -c "$4"
echo "Bye")");
  environment_.set("PATH", "/usr//bin:/own/bin:/login/bin/.")
      .set("HOME", "/home/q")
      .set("ProgramFiles", "/pf");
  // The shell's list comes first as it was set, its second /login/bin included. Of PATH only
  // /own/bin is new: /usr//bin and /login/bin/. are other spellings of directories already listed,
  // and the fixed /usr/bin drops out for the same reason.
  EXPECT_EQ(augmented_path(),
            "/login/bin:/usr/bin/:/login/bin:/own/bin:/home/q/.local/bin:/home/q/.cargo/bin:"
            "/home/q/AppData/Local/Programs/Git/cmd:/home/q/AppData/Local/Programs/Git/bin:"
            "/pf/Git/cmd:/pf/Git/bin:/opt/homebrew/bin:/usr/local/bin:/opt/local/bin:/bin");
  environment_.unset("HOME").set("USERPROFILE", "/users/q");
  discovery_cache::advance();
  EXPECT_NE(augmented_path().find(":/users/q/.local/bin:"), std::string::npos);
}

// Polls for about two seconds at most, 200 tries 10 ms apart, since a killed process need not
// vanish at once.
bool process_gone(pid_t pid) {
  // Gone, or a zombie waiting for whoever inherited it.
  for (int attempt = 0; attempt < 200; ++attempt) {
    const auto stat = quorvanta::testing::read_file("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty() || stat.find(") Z ") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(AugmentedPath, AHangingLoginShellIsKilledAtItsDeadlineAndAskedAgainOnlyInANewGeneration) {
  const auto starts = directory_ / "starts";
  const auto sleeper = directory_ / "sleeper";
  // The script records each start and its child's pid, then waits on a 60 second sleep, so only a
  // kill can end it early.
  use_shell("echo started >> '" + starts.string() + "'\n/bin/sleep 60 &\necho $! > '" +
            sleeper.string() + "'\nwait\n");
  environment_.set("PATH", "/own/bin");

  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(augmented_path(), "/own/bin:"s + std::string(kFixed));
  const auto elapsed = std::chrono::steady_clock::now() - began;
  EXPECT_GE(elapsed, std::chrono::milliseconds(2900));
  EXPECT_LT(elapsed, std::chrono::seconds(20));
  // The shell's own child went with it: the whole group was killed.
  EXPECT_TRUE(process_gone(std::stoi(quorvanta::testing::read_file(sleeper))));

  EXPECT_EQ(augmented_path(), "/own/bin:"s + std::string(kFixed));
  // One line after two calls: the timed-out attempt was remembered and the shell was not started
  // again.
  EXPECT_EQ(quorvanta::testing::read_file(starts), "started\n");

  discovery_cache::advance();
  (void)augmented_path();
  EXPECT_EQ(quorvanta::testing::read_file(starts), "started\nstarted\n");
}

TEST(LoginShellEnvironment, ParsesOnlyPathAndJavaHomeBetweenTheMarkers) {
  // The s suffix keeps the NUL bytes; read as a C string, the marker would end at its first byte.
  const std::string begin("\0__QUORVANTA_ENV_BEGIN__\0"s);
  const std::string end("\0__QUORVANTA_ENV_END__\0"s);
  struct Case {
    const char* name;
    std::string output;
    EnvironmentList expected;
  };
  // A piece splits at its first =, so PATH=/p=q gives the value /p=q. Without both markers in
  // order the result is empty, even when a PATH piece is present.
  const Case cases[] = {
      {"greetings around",
       "hi\n" + begin + "PATH=/a:/b\0JAVA_HOME=/j\0"s + end + "bye\n",
       {{"PATH", "/a:/b"}, {"JAVA_HOME", "/j"}}},
      {"other names and pieces without = are dropped",
       begin + "HOME=/h\0PATH=/p=q\0junk\0\0"s + end,
       {{"PATH", "/p=q"}}},
      {"no end marker", begin + "PATH=/a\0"s, {}},
      {"end marker before the begin marker", end + "PATH=/a\0"s + begin, {}},
      {"shorter than a marker", "PATH=/a", {}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_login_shell_environment(c.output), c.expected) << c.name;
}

}  // namespace
}  // namespace quorvanta::process_environment
