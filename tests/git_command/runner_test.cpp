#include <gtest/gtest.h>

#include <functional>

#include "git_command/git_command.hpp"
#include "git_command/run_origin.hpp"
#include "git_operation_log/git_operation_log.hpp"
#include "process_environment/discovery_cache.hpp"
#include "support/git_fixture.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"
#include "support/process_scopes.hpp"

namespace quorvanta::git_command {
namespace {

using quorvanta::testing::ScopedEnvironment;
using quorvanta::testing::TempDirectory;
using quorvanta::testing::write_script;

// A git that passes the version gate and, after `-C <repository>`, acts on
// its first argument; by default it prints its arguments and environment.
constexpr std::string_view kStandInGit = R"(
if [ "$1" = --version ]; then echo "git version 2.40.0"; exit 0; fi
printf 'ARGS:%s\n' "$*"
while [ $# -gt 0 ] && [ "$1" != -C ]; do shift; done
shift 2
case "$1" in
  fail-silently) exit 1 ;;
  killed) kill -9 $$ ;;
  padded) cat >/dev/null 2>&1; printf '  padded\n\n' ;;  # reads its input, as Git does
  *) env ;;
esac
)";

// What every run is given: text in UTF-8, commit messages recorded as UTF-8.
const std::string kEncodings = "-c i18n.logOutputEncoding=UTF-8 -c i18n.commitEncoding=UTF-8 ";

class StandInGit : public ::testing::Test {
 protected:
  void SetUp() override {
    write_script(directory_ / "git", kStandInGit);
    write_script(directory_ / "shell", "exit 0\n");  // a login shell that reports nothing
    environment_.set("QUORVANTA_GIT", (directory_ / "git").string())
        .set("SHELL", (directory_ / "shell").string())
        .unset("GIT_OPTIONAL_LOCKS")
        .unset("GIT_CONFIG_COUNT");
    // A Git chosen by an earlier test stays chosen until then.
    discovery_cache::advance();
  }

  TempDirectory directory_;
  ScopedEnvironment environment_;
  std::filesystem::path repository_ = directory_.path();
};

// A run the program makes on its own never takes an optional lock and runs
// no hook; a user's action is left as Git runs it, apart from a status run,
// which takes no optional lock either. A status run also never starts the
// repository's file-system monitor.
TEST_F(StandInGit, OptionalLocksAreOffForTheProgramsOwnRunsAndForEveryStatus) {
  struct Case {
    const char* name;
    RunOrigin origin;
    std::function<std::expected<ProcessOutput, RepositoryError>()> run;
    const char* expected_args;
    const char* expected_locks;  // nullptr: not set
  };
  const auto& repository = repository_;
  const std::vector<Case> cases{
      {"status first", RunOrigin::User,
       [&] { return output_with_env(repository, {"status", "--porcelain"}, {}); },
       "status --porcelain", "GIT_OPTIONAL_LOCKS=0"},
      {"status later", RunOrigin::User, [&] { return output_with_env(repository, {"log", "status"}, {}); },
       "log status", nullptr},
      {"a caller's pair wins", RunOrigin::User,
       [&] { return output_with_env(repository, {"status"}, {{"GIT_OPTIONAL_LOCKS", "1"}}); },
       "status", "GIT_OPTIONAL_LOCKS=1"},
      {"runs with input", RunOrigin::User, [&] { return output_with_stdin(repository, {"status"}, ""); },
       "status", nullptr},
      {"the program's status", RunOrigin::Program,
       [&] { return output_with_env(repository, {"status", "--porcelain"}, {}); },
       "status --porcelain", "GIT_OPTIONAL_LOCKS=0"},
      {"the program's log", RunOrigin::Program,
       [&] { return output_with_env(repository, {"log", "status"}, {}); }, "log status",
       "GIT_OPTIONAL_LOCKS=0"},
      {"the program's run with input", RunOrigin::Program,
       [&] { return output_with_stdin(repository, {"update-index", "--refresh"}, ""); },
       "update-index --refresh", "GIT_OPTIONAL_LOCKS=0"},
      {"a caller's pair wins over the program's", RunOrigin::Program,
       [&] { return output_with_env(repository, {"diff"}, {{"GIT_OPTIONAL_LOCKS", "1"}}); },
       "diff --no-ext-diff", "GIT_OPTIONAL_LOCKS=1"},
  };
  for (const auto& c : cases) {
    const ActingFor acting(c.origin);
    const auto output = c.run();
    ASSERT_TRUE(output) << c.name << ": " << output.error().message();
    const auto& out = output->stdout_bytes;
    const std::string_view args = c.expected_args;
    const std::string monitor_off =
        args.starts_with("status") || args.starts_with("diff") ? "-c core.fsmonitor=false " : "";
    // Text in UTF-8 for every run; Git's own output defaults for a read.
    std::string format = kEncodings;
    if (!args.starts_with("update-index")) {
      format +=
          "-c color.ui=never -c color.diff=never -c core.quotePath=true -c log.showSignature=false "
          "-c log.decorate=false -c diff.noprefix=false -c diff.mnemonicPrefix=false "
          "-c diff.relative=false -c diff.interHunkContext=0 -c diff.suppressBlankEmpty=false "
          "-c diff.renames=true -c status.renames=true ";
    }
    EXPECT_EQ(out.substr(0, out.find('\n')),
              "ARGS:" + monitor_off + format + "-C " + repository_.string() + " " + c.expected_args)
        << c.name;
    // No hook runs on the program's own work; a user's runs are given nothing.
    const bool program = c.origin == RunOrigin::Program;
    EXPECT_EQ(out.find("\nGIT_CONFIG_KEY_0=core.hookspath\n") != std::string::npos, program) << c.name;
    EXPECT_EQ(out.find("\nGIT_CONFIG_VALUE_0=/dev/null\n") != std::string::npos, program) << c.name;
    const auto locks = out.find("GIT_OPTIONAL_LOCKS=");
    if (c.expected_locks == nullptr) {
      EXPECT_EQ(locks, std::string::npos) << c.name;
    } else {
      ASSERT_NE(locks, std::string::npos) << c.name;
      EXPECT_EQ(out.substr(locks, out.find('\n', locks) - locks), c.expected_locks) << c.name;
    }
  }
}

TEST_F(StandInGit, AFailedRunThatPrintedNothingFailsWithAnEmptyText) {
  write_script(directory_ / "git", R"(
if [ "$1" = --version ]; then echo "git version 2.40.0"; exit 0; fi
exit 1
)");
  const auto result = run(repository_, {"commit"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), RepositoryError::Kind::GitFailed);
  EXPECT_EQ(result.error().message(), "Git failed: ");
}

// A NUL in an argument is refused by this program before Git starts, so it is
// worded as this program's refusal, not as Git's failure.
TEST_F(StandInGit, ANulInTheCommandLineIsThisProgramsRefusal) {
  const auto result = run(repository_, {"log", std::string("a\0b", 3)});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), RepositoryError::Kind::Refused);
  EXPECT_EQ(result.error().message(), "the command line holds a NUL character");
}

// Input Git never reads whole: a run that succeeded without it failed on its
// input; one that failed is Git's own failure, in Git's words (a hook that
// refused a commit before Git read the message).
TEST_F(StandInGit, InputThatGitNeverReadsFailsTheRun) {
  const std::string input(1 << 20, 'x');
  const auto succeeded = output_with_stdin(repository_, {"hash-object"}, input);
  ASSERT_FALSE(succeeded);
  EXPECT_EQ(succeeded.error().message(), "Git failed: Broken pipe (os error 32)");
  const auto failed = output_with_stdin(repository_, {"fail-silently"}, input);
  ASSERT_TRUE(failed) << failed.error().message();
  EXPECT_EQ(failed->status.code, std::optional<int>(1));
  const auto refused = run_stdin_operation(repository_, {"fail-silently"}, input);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "Git failed: ARGS:" + kEncodings + "-C " + repository_.string() + " fail-silently");
}

TEST_F(StandInGit, AGitEndedByASignalHasFailed) {
  const auto output = output_with_env(repository_, {"killed"}, {});
  ASSERT_TRUE(output) << output.error().message();
  EXPECT_EQ(output->status.signal, 9);
  EXPECT_FALSE(output->status.success());

  const auto checked = run(repository_, {"killed"});
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message(), "Git failed: ARGS:" + kEncodings + "-C " + repository_.string() + " killed");
}

TEST_F(StandInGit, RunStdoutKeepsStandardOutputAsItIsWhileRunNormalisesIt) {
  EXPECT_EQ(run_stdout(repository_, {"padded"}).value(),
            "ARGS:" + kEncodings + "-C " + repository_.string() + " padded\n  padded\n\n");
  // Leading white space goes only at the very start of the text.
  EXPECT_EQ(run(repository_, {"padded"}).value(),
            "ARGS:" + kEncodings + "-C " + repository_.string() + " padded\n  padded");
}

TEST_F(StandInGit, AGitThatCannotBeChosenIsUnavailable) {
  environment_.set("QUORVANTA_GIT", (directory_ / "missing").string());
  const auto result = run(repository_, {"status"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "Git is not installed or could not be started: QUORVANTA_GIT does not point to an "
            "executable file: " +
                (directory_ / "missing").string());
}

TEST_F(StandInGit, LoggedRunnersRecordOneFinishedEntryEach) {
  const quorvanta::testing::ScopedOperationLog operation_log_scope;
  ASSERT_TRUE(git_operation_log::configure(directory_ / "config" / "git-operation-log.json"));
  const auto prefix = "ARGS:" + kEncodings + "-C " + repository_.string();

  EXPECT_TRUE(run_operation(repository_, {"padded"}));
  EXPECT_FALSE(run_operation(repository_, {"fail-silently"}));
  EXPECT_TRUE(output_operation(repository_, {"fail-silently"}));  // the caller decides
  EXPECT_TRUE(run_stdin_operation(repository_, {"padded"}, "input"));
  environment_.set("QUORVANTA_GIT", (directory_ / "missing").string());
  discovery_cache::advance();  // the stand-in stays chosen until then
  EXPECT_FALSE(run_operation(repository_, {"padded"}));

  const auto entries = git_operation_log::query(repository_);
  ASSERT_EQ(entries.size(), 5u);
  const std::tuple<std::string, bool, std::string> expected[] = {
      {"git padded", true, prefix + " padded\n  padded"},
      {"git fail-silently", false, "Git failed: " + prefix + " fail-silently"},
      {"git fail-silently", false, prefix + " fail-silently"},
      {"git padded", true, prefix + " padded\n  padded"},
      {"git padded", false,
       "Git is not installed or could not be started: QUORVANTA_GIT does not point to an "
       "executable file: " +
           (directory_ / "missing").string()},
  };
  for (std::size_t index = 0; index < entries.size(); ++index) {
    EXPECT_EQ(entries[index].command, std::get<0>(expected[index])) << index;
    EXPECT_EQ(entries[index].succeeded, std::get<1>(expected[index])) << index;
    EXPECT_EQ(entries[index].output, std::get<2>(expected[index])) << index;
    EXPECT_FALSE(entries[index].automatic) << index;
    EXPECT_TRUE(entries[index].completed) << index;
  }
}

TEST(GitRunnerWithInput, MovesLargeInputAndOutputAtOnceWithoutStalling) {
  quorvanta::testing::GitFixture repo;
  ScopedEnvironment environment;
  write_script(repo.root() / "shell", "exit 0\n");
  environment.set("SHELL", (repo.root() / "shell").string()).unset("QUORVANTA_GIT");

  std::string blob(3 << 20, '\0');
  for (std::size_t index = 0; index < blob.size(); ++index)
    blob[index] = static_cast<char>('a' + index % 23);
  const auto id = run_stdin_operation(repo.path(), {"hash-object", "-w", "--stdin"}, blob);
  ASSERT_TRUE(id) << id.error().message();
  ASSERT_EQ(id->size(), 40u);

  const auto small = run_stdin_operation(repo.path(), {"hash-object", "-w", "--stdin"}, "x\n");
  ASSERT_TRUE(small) << small.error().message();

  // Requests and answers each several times a pipe's capacity (64 KiB),
  // flowing at the same time: neither side can wait for the other to finish.
  // Few enough that Git answers well within the program's own bound on a
  // loaded machine (10,000 took Git itself 16-20 s at a load of 20).
  constexpr int kRequests = 4'000;
  std::string batch = *id + "\n";
  for (int request = 0; request < kRequests; ++request) batch += *small + "\n";
  const auto output = output_with_stdin(repo.path(), {"cat-file", "--batch"}, batch);
  ASSERT_TRUE(output) << output.error().message();
  EXPECT_TRUE(output->status.success());
  const std::string big = *id + " blob " + std::to_string(blob.size()) + "\n" + blob + "\n";
  const std::string each = *small + " blob 2\nx\n\n";
  ASSERT_EQ(output->stdout_bytes.size(), big.size() + kRequests * each.size());
  EXPECT_EQ(output->stdout_bytes.substr(0, big.size()), big);
  EXPECT_EQ(output->stdout_bytes.substr(output->stdout_bytes.size() - each.size()), each);
}

}  // namespace
}  // namespace quorvanta::git_command
