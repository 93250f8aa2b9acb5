#include "hosting/gh_runner.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "app_diagnostics/app_diagnostics.hpp"
#include "hosting/gh_stand_in.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"
#include "support/process_scopes.hpp"
#include "support/process_liveness.hpp"

namespace quorvanta::hosting {
namespace {

using namespace std::chrono_literals;
using testing::GhStandIn;
using testing::shell_bytes;

const std::vector<std::string> kEndpoint = {"api", "repos/o/r/actions/workflows?per_page=100"};
const std::vector<std::string> kQuery = {"api", "graphql", "-f", "query={ viewer { login } }"};
const std::vector<std::string> kView = {"workflow", "view", "7", "--yaml"};

// All three runners answer with this sentence when output passes its cap.
constexpr std::string_view kSizeLimit =
    "GitHub CLI response exceeded the in-app size limit. Open GitHub for this view.";

// For scripts that hang from the start and have nothing to record first, so the time-out tests
// need not wait for the real deadlines.
GhRunLimits short_limits() {
  GhRunLimits limits;
  limits.api_deadline = 400ms;
  limits.workflow_deadline = 400ms;
  return limits;
}

// Long enough for the stand-in's shell to reach the line that records a
// process id on a machine under heavy load.
GhRunLimits patient_limits() {
  GhRunLimits limits;
  limits.api_deadline = 3s;
  limits.workflow_deadline = 3s;
  return limits;
}

class GhRunner : public ::testing::Test {
 protected:
  // The three helpers read limits_ when they are called, so a test can replace the limits first
  // and then use them.
  std::expected<Json, std::string> api() { return run_gh_api(gh_.executable(), kEndpoint[1], limits_); }
  std::expected<Json, std::string> graphql() {
    // The GraphQL runner takes its deadline as an argument of its own, so a test that shortens
    // limits_ reaches it only because api_deadline is passed here.
    return run_gh_graphql(gh_.executable(), "{ viewer { login } }", limits_.api_deadline, limits_);
  }
  // The command is kView whatever the flag says. mutating tells the runner that the action may
  // have taken effect, which changes the wording of a time-out.
  std::expected<std::string, std::string> workflow(bool mutating = false,
                                                   std::optional<std::string> body = std::nullopt) {
    return run_gh_workflow_command(gh_.executable(), kView, body, mutating, limits_);
  }

  GhStandIn gh_;
  // The real deadlines, so that a busy machine never times out a run that
  // should succeed; tests of time-outs shorten them.
  GhRunLimits limits_;
};

TEST_F(GhRunner, ApiRunPassesItsArgumentsAndHostAndParsesTheAnswer) {
  // Standard error is the null device: a megabyte written there neither
  // blocks gh nor reaches the answer.
  gh_.script(kEndpoint, "(" + shell_bytes(1 << 20) +
                            ") >&2; echo '  {\"total_count\": 1, \"workflows\": []}'");
  auto answer = api();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["total_count"], 1);
  ASSERT_EQ(gh_.calls(), testing::Calls{kEndpoint});
  // No argument in kEndpoint names a host, so the runner has to hand it to gh in another way.
  EXPECT_EQ(gh_.host_of(0), "github.com");
}

TEST_F(GhRunner, StandardOutputUpToTheCapIsReadWholeAndBeyondItIsDrainedThenRefused) {
  // 16'777'216 bytes is 16 MiB, the largest output that is still accepted, and the second size is
  // one byte more.
  for (const std::size_t size : {std::size_t{16'777'216}, std::size_t{16'777'217}}) {
    GhStandIn gh;
    // The quotes make the filler a JSON string, so the accepted size also parses. The mark is
    // written after the output, which shows that gh was left to run to its end and was not stopped
    // at the cap.
    gh.script(kEndpoint, shell_bytes(size, "\"") + "; echo done > \"$D/finished\"");
    auto answer = run_gh_api(gh.executable(), kEndpoint[1], limits_);
    EXPECT_TRUE(std::filesystem::exists(gh.directory() / "finished")) << size;
    if (size == 16'777'216) {
      ASSERT_TRUE(answer) << answer.error();
      // The two quotes count towards the output but not towards the parsed string, so 16'777'216
      // bytes give 16'777'214 characters.
      EXPECT_EQ(answer->get<std::string>().size(), size - 2);
    } else {
      EXPECT_EQ(answer, std::unexpected(std::string(kSizeLimit)));
    }
  }
}

TEST_F(GhRunner, GraphqlStandardErrorPastItsCapFailsEvenOnSuccess) {
  // Standard error has a smaller cap of its own, 64 KiB. Both rounds print valid JSON and exit
  // with 0, so only the one byte over the cap makes the second fail.
  for (const std::size_t size : {std::size_t{65'536}, std::size_t{65'537}}) {
    GhStandIn gh;
    gh.script(kQuery, "echo '{\"data\": {}}'; (" + shell_bytes(size) + ") >&2; exit 0");
    auto answer = run_gh_graphql(gh.executable(), "{ viewer { login } }", 20s, limits_);
    if (size == 65'536) {
      EXPECT_TRUE(answer) << answer.error();
    } else {
      EXPECT_EQ(answer, std::unexpected(std::string(kSizeLimit)));
    }
  }
}

TEST_F(GhRunner, FailuresAndEmptyAnswers) {
  // The text speaks of gh auth login and still gets the general REST sentence, so that phrase
  // alone does not count as being signed out.
  gh_.answer(kEndpoint, "", 1, "gh: Not Found (HTTP 404)\nplease run gh auth login");
  EXPECT_EQ(api(), std::unexpected(std::string(
                       "GitHub could not return this repository data. Check gh sign-in, "
                       "repository access, network, or rate limits.")));

  // gh signed out: exit status 4, whichever runner asked.
  const std::string signed_out =
      "To get started with GitHub CLI, please run:  gh auth login\n"
      "Alternatively, populate the GH_TOKEN environment variable with a GitHub API authentication token.\n";
  GhStandIn no_account;
  no_account.answer(kEndpoint, "", 4, signed_out).answer(kQuery, "", 4, signed_out).answer(kView, "", 4, signed_out);
  const auto not_signed_in =
      std::unexpected(std::string("GitHub CLI is not signed in. Sign in with `gh auth login`, then retry."));
  EXPECT_EQ(run_gh_api(no_account.executable(), kEndpoint[1], limits_), not_signed_in);
  EXPECT_EQ(run_gh_graphql(no_account.executable(), "{ viewer { login } }", 20s, limits_), not_signed_in);
  EXPECT_EQ(run_gh_workflow_command(no_account.executable(), kView, std::nullopt, false, limits_),
            not_signed_in);

  // Signed out, yet gh speaks of the network: the status question the
  // set-up check asks decides.
  GhStandIn quiet_account;
  quiet_account.answer(kEndpoint, "", 1, "error connecting to api.github.com\n")
      .answer(kQuery, "", 1, "error connecting to api.github.com\n")
      .answer(kView, "", 1, "error connecting to api.github.com\n")
      .answer({"auth", "status", "--active", "--hostname", "github.com", "--json", "hosts"}, "{\"hosts\":{}}");
  EXPECT_EQ(run_gh_api(quiet_account.executable(), kEndpoint[1], limits_), not_signed_in);
  EXPECT_EQ(run_gh_graphql(quiet_account.executable(), "{ viewer { login } }", 20s, limits_), not_signed_in);
  EXPECT_EQ(run_gh_workflow_command(quiet_account.executable(), kView, std::nullopt, false, limits_),
            not_signed_in);

  // The REST runner reads gh's words only for that question: signed out in
  // words, the network with an account signed in, and anything else.
  const std::string repository_data =
      "GitHub could not return this repository data. Check gh sign-in, repository access, network, or "
      "rate limits.";
  GhStandIn told;
  // The same words as above but with exit status 1 and not 4, so here the words alone have to
  // decide.
  told.answer(kEndpoint, "", 1, signed_out);
  EXPECT_EQ(run_gh_api(told.executable(), kEndpoint[1], limits_), not_signed_in);
  GhStandIn offline;
  offline.answer(kEndpoint, "", 1, "error connecting to api.github.com\n")
      .answer({"auth", "status", "--active", "--hostname", "github.com", "--json", "hosts"},
              R"({"hosts":{"github.com":[{"state":"success","active":true,"host":"github.com","login":"octo"}]}})");
  EXPECT_EQ(run_gh_api(offline.executable(), kEndpoint[1], limits_), std::unexpected(repository_data));
  // The first call is the request and the second the status question. Its answer shows a signed-in
  // account, so the general sentence stands.
  EXPECT_EQ(offline.calls().size(), 2u);
  EXPECT_EQ(gh_.calls().size(), 1u) << "a failure that names neither asks no status question";

  GhStandIn empty;
  // A lone newline and no output at all are both empty answers. The two JSON runners refuse them
  // although gh did not fail, while the workflow runner hands on plain text, for which an empty
  // string is a valid result.
  empty.answer(kEndpoint, "\n").answer(kQuery, "").answer(kView, "");
  const std::string unexpected_json = "GitHub CLI returned an unexpected JSON response.";
  EXPECT_EQ(run_gh_api(empty.executable(), kEndpoint[1], limits_),
            std::unexpected(unexpected_json));
  EXPECT_EQ(run_gh_graphql(empty.executable(), "{ viewer { login } }", 20s, limits_),
            std::unexpected(unexpected_json));
  EXPECT_EQ(run_gh_workflow_command(empty.executable(), kView, std::nullopt, false, limits_),
            std::string());

  GhStandIn trailing;
  // Two JSON values in a row: a parser that stopped after the first would accept this, but the
  // whole output has to be one value.
  trailing.answer(kEndpoint, "{} {}");
  EXPECT_EQ(run_gh_api(trailing.executable(), kEndpoint[1], limits_),
            std::unexpected(unexpected_json));

  // The file exists but cannot be run as a program, so the failure lies in starting it. There is
  // no exit status to judge, and the sentence is a different one.
  const auto not_a_program = gh_.directory() / "not-a-program";
  testing::write_file(not_a_program, "plain text");
  EXPECT_EQ(run_gh_api(not_a_program, kEndpoint[1], limits_),
            std::unexpected(std::string("Could not start GitHub CLI. Check its installation.")));
}

// A signed-out gh that says so, or speaks of the network while the status
// question finds no account or fails for want of one, is named as not signed
// in; a gh with an account keeps the message its failure chose.
TEST_F(GhRunner, ASignedOutGhIsNamedAsNotSignedIn) {
  enum class Runner { Graphql, Workflow };
  // The reply to the status question, kept apart from the error text of the request itself.
  struct Status {
    int exit_code;
    std::string out;
    std::string err;
  };
  // Having no account can show in two ways, as exit status 0 with an empty hosts object or as exit
  // status 1 with words on standard error. Both must lead to the same sentence.
  const Status no_hosts{0, R"({"hosts":{}})", ""};
  const Status not_logged_in{
      1, "", "You are not logged into any GitHub hosts. To log in, run: gh auth login\n"};
  const Status signed_in{
      0, R"({"hosts":{"github.com":[{"host":"github.com","state":"success","active":true,"login":"octo"}]}})",
      ""};
  struct Case {
    std::string name;
    Runner runner;
    std::string err;
    Status status;
    std::string expected;
  };
  const std::string not_signed_in =
      "GitHub CLI is not signed in. Sign in with `gh auth login`, then retry.";
  const std::string started =
      "To get started with GitHub CLI, please run:  gh auth login\n"
      "Alternatively, populate the GH_TOKEN environment variable with a GitHub API authentication token.\n";
  // The getting-started rows are paired with a signed-in status on purpose: gh's own words settle
  // the matter and the status must not overrule them. The three GraphQL network rows share one
  // error text, so the status alone decides between the sign-in and the network sentence.
  const std::vector<Case> cases = {
      {"graphql, getting started", Runner::Graphql, started, signed_in, not_signed_in},
      {"graphql, network, no hosts", Runner::Graphql, "error connecting to api.github.com\n",
       no_hosts, not_signed_in},
      {"graphql, network, status fails", Runner::Graphql, "error connecting to api.github.com\n",
       not_logged_in, not_signed_in},
      {"graphql, network, signed in", Runner::Graphql, "error connecting to api.github.com\n",
       signed_in, "GitHub CLI cannot reach api.github.com. Check your network connection."},
      {"workflow, getting started", Runner::Workflow, started, signed_in, not_signed_in},
      {"workflow, network, status fails", Runner::Workflow, "dial tcp: lookup api.github.com\n",
       not_logged_in, not_signed_in},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    GhStandIn gh;
    gh.answer(kQuery, "", 1, test.err)
        .answer(kView, "", 1, test.err)
        .answer({"auth", "status", "--active", "--hostname", "github.com", "--json", "hosts"},
                test.status.out, test.status.exit_code, test.status.err);
    // The runners return different value types, so the generic lambda reduces both to an optional
    // error. A success becomes an empty optional, which equals no expected sentence and so fails
    // the comparison.
    const auto error = [](const auto& answer) {
      return answer ? std::optional<std::string>() : std::optional(answer.error());
    };
    const auto failure =
        test.runner == Runner::Graphql
            ? error(run_gh_graphql(gh.executable(), "{ viewer { login } }", 20s, limits_))
            : error(run_gh_workflow_command(gh.executable(), kView, std::nullopt, false, limits_));
    EXPECT_EQ(failure, test.expected);
  }
}

TEST_F(GhRunner, GraphqlErrorsAreCollectedAndClassified) {
  // Only messages that are strings are collected, joined by a space: the bare string, the entry
  // without a message and the number 5 are skipped. A list with entries but no usable message
  // still counts as a failure and gives the prefix alone, while an empty list means no error.
  EXPECT_EQ(graphql_error_text(Json::parse(R"({"errors": [{"message": "Field 'x' doesn't exist"},
      "bare", {"type": "NOT_FOUND"}, {"message": 5}, {"message": "second"}]})")),
            "GraphQL: Field 'x' doesn't exist second");
  EXPECT_EQ(graphql_error_text(Json::parse(R"({"errors": ["bare"]})")), "GraphQL: ");
  EXPECT_EQ(graphql_error_text(Json::parse(R"({"errors": [], "data": {}})")), std::nullopt);

  struct Case {
    std::string answer;
    std::optional<std::string> expected_failure;
  };
  // These runs do not fail by exit status, so the errors inside the answer are all that marks the
  // first two as failures. An empty errors list beside data is a success, and the answer is
  // returned.
  const Case cases[] = {
      {R"({"data": null, "errors": [{"message": "Field 'x' doesn't exist"}, {"path": ["x"]}]})",
       "GitHub rejected the pull request query. Check GitHub CLI compatibility in Settings > Tools."},
      {R"({"errors": [{"message": "API rate limit exceeded for user"}]})",
       "GitHub rate limit reached. Retry after the limit resets."},
      {R"({"data": {"viewer": {"login": "me"}}, "errors": []})", std::nullopt},
  };
  for (const auto& c : cases) {
    GhStandIn gh;
    gh.answer(kQuery, c.answer);
    auto answer = run_gh_graphql(gh.executable(), "{ viewer { login } }", 20s, limits_);
    if (c.expected_failure) {
      EXPECT_EQ(answer, std::unexpected(*c.expected_failure)) << c.answer;
    } else {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ((*answer)["data"]["viewer"]["login"], "me");
    }
  }
}

TEST_F(GhRunner, FailedRunsAreClassifiedFromStandardErrorExceptAnOverflow) {
  gh_.answer(kQuery, "", 1, "HTTP 401: Bad credentials (https://api.github.com/graphql)")
      .answer(kView, "", 1, "HTTP 404: Not Found");
  EXPECT_EQ(graphql(), std::unexpected(std::string("GitHub authentication was rejected. Sign in "
                                                   "again with `gh auth login -h github.com`.")));
  EXPECT_EQ(workflow(), std::unexpected(std::string(
                            "GitHub could not find this workflow or branch. Check repository "
                            "access and the selected ref.")));

  GhStandIn flood;
  // HTTP 404 on standard error would normally choose the not-found sentence. The overflow of
  // standard output is one byte past the cap and takes precedence over both that text and the exit
  // status.
  flood.script(kView, shell_bytes(16'777'217) + "; echo 'HTTP 404' >&2; exit 1");
  EXPECT_EQ(run_gh_workflow_command(flood.executable(), kView, std::nullopt, false, limits_),
            std::unexpected(std::string(kSizeLimit)));
}

TEST_F(GhRunner, EachRunnerAnswersItsOwnTimeOut) {
  limits_ = short_limits();
  // exec replaces the shell with sleep, so the process that hangs is the very one the runner
  // started, with no child beside it.
  for (const auto& arguments : {kEndpoint, kQuery, kView}) gh_.script(arguments, "exec sleep 1000");
  EXPECT_EQ(api(), std::unexpected(std::string("GitHub repository request timed out.")));
  EXPECT_EQ(graphql(), std::unexpected(std::string("GitHub pull request request timed out.")));
  // A mutating command may have reached GitHub before the deadline, so the user is told to look
  // before repeating it. The read-only call below needs no such warning.
  EXPECT_EQ(workflow(true), std::unexpected(std::string(
                                "GitHub workflow request timed out. Check Actions before "
                                "retrying; the action may have been accepted.")));
  EXPECT_EQ(workflow(false),
            std::unexpected(std::string("GitHub workflow definition request timed out.")));
}

// gh leads its own process group: a descendant still holding its output is
// killed with it at the deadline, whether gh itself hangs or has exited.
TEST_F(GhRunner, ADescendantHoldingTheOutputEndsWithTheCallAtTheDeadline) {
  limits_ = patient_limits();
  // $! is the id of the background sleep, saved so that the test can look for that process after
  // the call.
  const std::string hangs = "sleep 1000 & echo $! > \"$D/grandchild\"; sleep 1000";
  // Here gh answers and exits at once, but the background sleep has inherited its standard output
  // and keeps the pipe open. The end of the output never arrives, so the call times out in spite
  // of the complete answer.
  const std::string exits = "sleep 1000 & echo $! > \"$D/grandchild\"; echo '{}'; exit 0";
  for (const auto& shell : {hangs, exits}) {
    GhStandIn gh;
    gh.script(kEndpoint, shell);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run_gh_api(gh.executable(), kEndpoint[1], limits_),
              std::unexpected(std::string("GitHub repository request timed out.")));
    // The deadline is 3 s and the sleeps last 1000 s, so 10 s separates a call that stopped
    // waiting from one that did not, with room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << shell;
    const auto grandchild = gh.recorded_pid("grandchild");
    ASSERT_TRUE(grandchild) << shell;
    EXPECT_TRUE(testing::process_ends(*grandchild)) << shell;
  }
}

TEST_F(GhRunner, TheBodyGoesToStandardInputAndAFailedWriteEndsGh) {
  gh_.answer(kView, "{\"html_url\": null}");
  const std::string body = R"({"inputs":{"level":"3"},"ref":"refs/heads/main"})";
  EXPECT_EQ(workflow(true, body), "{\"html_url\": null}");
  // The body has to arrive byte for byte, without a newline added.
  EXPECT_EQ(gh_.stdin_of(0), body);

  // gh closes its input unread and hangs; the body (larger than a pipe holds)
  // cannot be written, and gh must not be left running.
  GhStandIn deaf;
  // $$ is the id of the shell, and exec keeps it for the sleep that takes over, so the recorded id
  // still names the hanging process.
  deaf.script(kView, "echo $$ > \"$D/gh\"; exec 0<&-; exec sleep 1000");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run_gh_workflow_command(deaf.executable(), kView, std::string(1 << 20, 'x'), true,
                                    patient_limits()),
            std::unexpected(std::string("Could not send workflow inputs to GitHub CLI.")));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  const auto gh_pid = deaf.recorded_pid("gh");
  ASSERT_TRUE(gh_pid);
  EXPECT_TRUE(testing::process_ends(*gh_pid));
}

TEST_F(GhRunner, GhsArgumentsErrorsAndTokenStayOutOfTheDiagnosticsLog) {
  testing::ScopedEnvironment environment;
  environment.set("GH_TOKEN", "ghp_TOKEN_1234");
  const quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches;
  app_diagnostics::initialize(gh_.directory() / "config",
                              std::vector<std::string>{"quorvanta", "-v"});
  // The script repeats the token from its environment on standard error, which puts it where it
  // could reach both the returned error and the log.
  gh_.script(kView, "echo \"token $GH_TOKEN refused\" >&2; exit 1");
  const auto answer = workflow(true);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().find("ghp_TOKEN_1234"), std::string::npos);
  const auto log = testing::read_file(*app_diagnostics::log_file_path());
  // Shows that the run was logged at all. Without this check the searches below would also pass on
  // an empty log.
  EXPECT_NE(log.find("background_command_created program=\"gh\""), std::string::npos) << log;
  // The list covers the token, a word of gh's error text, and the arguments both as a single flag
  // and as the joined command.
  for (const char* secret : {"ghp_TOKEN_1234", "refused", "--yaml", "workflow view"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in " << log;
  }
}

}  // namespace
}  // namespace quorvanta::hosting
