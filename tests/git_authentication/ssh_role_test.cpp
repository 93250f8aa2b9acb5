// The SSH program role, run as Git runs it: the built executable with the
// marker, Git's SSH arguments and the context in the environment, with a
// stand-in SSH program that records its arguments.

#include <gtest/gtest.h>

#include <map>

#include "support/build_paths.hpp"
#include "support/git_fixture.hpp"
#include "support/process.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::git_authentication {
namespace {

using quorvanta::testing::GitFixture;
using quorvanta::testing::read_file;
using quorvanta::testing::write_script;
using Arguments = std::vector<std::string>;

// Ends with a newline because stderr is compared byte for byte.
constexpr std::string_view kAutomaticRefusal =
    "Automatic Git cannot safely disable prompts for this SSH variant. Fetch manually or "
    "configure an OpenSSH-compatible ssh.variant.\n";

// "<tmp>" in a case's texts stands for the test's temporary directory.
struct RoleCase {
  // Also becomes the name of the generated test.
  std::string name;
  std::map<std::string, std::optional<std::string>> environment;  // none: removed
  std::map<std::string, std::string> git_config;  // of the repository the role runs in
  Arguments arguments;
  int status;
  std::optional<Arguments> ssh_arguments;  // none: no SSH program ran
  // Compared with the whole of stderr, so an empty text requires the role to stay silent.
  std::string error_text;
};

// GoogleTest finds this by its name and signature and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const RoleCase& c, std::ostream* out) { *out << c.name; }

const Arguments kGitHubFetch = {"-o", "SendEnv=GIT_PROTOCOL", "git@GitHub.Com",
                                "git-upload-pack 'owner/repo.git'"};
const Arguments kOtherFetch = {"-o",   "SendEnv=GIT_PROTOCOL", "-p",
                               "2222", "git@example.com",      "git-upload-pack 'repo.git'"};
// These come before Git's own arguments when the selected key is used; the key path is expanded in
// the test.
const Arguments kSelectedKeyOptions = {
    "-F", "none",          "-o", "IdentitiesOnly=yes", "-o", "StrictHostKeyChecking=yes",
    "-o", "BatchMode=yes", "-i", "<tmp>/key"};

Arguments concat(std::initializer_list<Arguments> parts) {
  Arguments all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The cases fix an order of choice. A selected key on a GitHub host bypasses the user's SSH
// settings, and otherwise the original GIT_SSH_COMMAND wins over core.sshCommand. In the plink
// case, "'<tmp>/bin/my plink' -agent" splits into a program and one argument, and then -batch and
// the translated -P 2222 follow. The table copies the argument lists above while it is
// initialised, so they must stay defined before it.
const RoleCase kCases[] = {
    {"SelectedKeyForGitHubWrittenInMixedCase",
     {{"QUORVANTA_SSH_KEY", "<tmp>/key"},
      {"QUORVANTA_SSH_EXECUTABLE", "<tmp>/bin/ssh"},
      {"QUORVANTA_SSH_AUTOMATIC", "0"},
      {"SSH_STAND_IN_EXIT", "7"}},
     {{"core.sshCommand", "<tmp>/bin/plink"}},
     kGitHubFetch,
     7,
     concat({kSelectedKeyOptions, kGitHubFetch}),
     ""},
    {"AnotherHostUsesTheUsersSshUnchanged",
     {{"QUORVANTA_SSH_KEY", "<tmp>/key"}, {"QUORVANTA_SSH_AUTOMATIC", "0"}},
     {},
     kOtherFetch,
     0,
     kOtherFetch,
     ""},
    {"AnotherHostOnAnAutomaticRunCannotPrompt",
     {{"QUORVANTA_SSH_KEY", "<tmp>/key"},
      {"QUORVANTA_SSH_AUTOMATIC", "1"},
      {"QUORVANTA_SSH_EXECUTABLE", "<tmp>/bin/ssh"}},
     {},
     kOtherFetch,
     0,
     concat({{"-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes"}, kOtherFetch}),
     ""},
    {"PlinkThroughCoreSshCommand",
     {{"QUORVANTA_SSH_AUTOMATIC", "1"}},
     {{"core.sshCommand", "'<tmp>/bin/my plink' -agent  "}},
     kOtherFetch,
     0,
     Arguments{"-agent", "-batch", "-P", "2222", "git@example.com", "git-upload-pack 'repo.git'"},
     ""},
    {"UsersGitSshCommandWinsOverCoreSshCommand",
     {{"QUORVANTA_ORIGINAL_SSH_COMMAND", "<tmp>/bin/ssh -x"}, {"QUORVANTA_SSH_AUTOMATIC", "0"}},
     {{"core.sshCommand", "<tmp>/bin/plink"}},
     kOtherFetch,
     0,
     concat({{"-x"}, kOtherFetch}),
     ""},
    {"SimpleVariantRefusedOnAnAutomaticRun",
     {{"QUORVANTA_SSH_AUTOMATIC", "1"}},
     {{"ssh.variant", "Simple"}},
     {"git@example.com", "git-upload-pack 'repo.git'"},
     1,
     std::nullopt,
     std::string(kAutomaticRefusal)},
    {"TortoisePlinkFromGitSshGetsBatchTwiceOnAnAutomaticRun",
     {{"QUORVANTA_ORIGINAL_SSH", "<tmp>/bin/TortoisePLink.exe"}, {"QUORVANTA_SSH_AUTOMATIC", "1"}},
     {{"ssh.variant", "auto"}},
     kOtherFetch,
     0,
     Arguments{"-batch", "-batch", "-P", "2222", "git@example.com", "git-upload-pack 'repo.git'"},
     ""},
    {"IdentityLogForGitHubWithoutASelectedKey",
     {{"QUORVANTA_SETUP_SSH_IDENTITY_LOG", "<tmp>/identity.log"}, {"QUORVANTA_SSH_AUTOMATIC", "1"}},
     {},
     kGitHubFetch,
     0,
     concat({{"-v", "-o", "ControlPath=none", "-E", "<tmp>/identity.log", "-o", "BatchMode=yes",
              "-o", "StrictHostKeyChecking=yes"},
             kGitHubFetch}),
     ""},
    {"SshEndedByASignalEndsTheRoleWithStatusOne",
     {{"SSH_STAND_IN_EXIT", "kill"}},
     {},
     kOtherFetch,
     1,
     kOtherFetch,
     ""},
    {"MissingContext",
     {{"QUORVANTA_SSH_GIT", std::nullopt}},
     {},
     kOtherFetch,
     1,
     std::nullopt,
     "Missing Git SSH context\n"},
    {"SelectedKeyDeleted",
     {{"QUORVANTA_SSH_KEY", "<tmp>/deleted-key"}},
     {},
     kGitHubFetch,
     1,
     std::nullopt,
     "The selected Quorvanta SSH key is unavailable. Open Settings \u2192 SSH to select it "
     "again.\n"},
    {"SshProgramMissing",
     {{"QUORVANTA_SSH_EXECUTABLE", "<tmp>/bin/not-there"}},
     {},
     kOtherFetch,
     1,
     std::nullopt,
     "No such file or directory (os error 2)\n"},
};

class GitSshRole : public ::testing::TestWithParam<RoleCase> {
 protected:
  std::string expand(std::string text) const {
    const std::string placeholder = "<tmp>";
    // Each round searches from the start again and ends when no placeholder is left, which relies
    // on the temporary path not containing "<tmp>" itself.
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder)) {
      text.replace(at, placeholder.size(), repo_.root().path().string());
    }
    return text;
  }

  GitFixture repo_;
};

// Runs the built executable once per case and compares its exit status, stderr, the arguments the
// SSH program received and the data that passed through.
TEST_P(GitSshRole, RunsTheRightSshProgramWithTheRightArguments) {
  const RoleCase& c = GetParam();
  const auto& root = repo_.root();
  // Records its arguments, answers with what Git sent and exits as told.
  const std::string stand_in =
      "printf '%s\\n' \"$@\" > \"$SSH_RECORD\"\n"
      "cat\n"
      "[ \"$SSH_STAND_IN_EXIT\" = kill ] && kill -KILL $$\n"
      "exit \"${SSH_STAND_IN_EXIT:-0}\"\n";
  // The same script stands behind each name a case can choose, so the recorded arguments show how
  // the name was treated. It records and echoes before it exits or kills itself, so the signal
  // case still leaves a record and output to check.
  for (const char* name : {"ssh", "my plink", "plink", "TortoisePLink.exe"}) {
    write_script(root / "bin" / name, stand_in);
  }
  // The case about a deleted key names a different path, so this file can exist in every case.
  quorvanta::testing::write_file(root / "key", "private key\n");
  // Written to the repository's own configuration, which the role sees because it runs in that
  // folder.
  for (const auto& [key, value] : c.git_config) repo_.git({"config", key, expand(value)});

  support::ProcessSpec role;
  role.program = testing::application_executable();
  role.arg("--quorvanta-git-ssh");
  for (const auto& argument : c.arguments) role.arg(argument);
  // Without inheritance the role sees just the variables set here, so the SSH settings of whoever
  // runs the tests cannot change a result. HOME and GIT_CONFIG_NOSYSTEM keep personal and system
  // Git configuration out in the same way.
  role.inherit_environment = false;
  role.set_env("PATH", (root / "bin").string() + ":/usr/bin:/bin")
      .set_env("HOME", (root / "home").string())
      .set_env("GIT_CONFIG_NOSYSTEM", "1")
      .set_env("QUORVANTA_SSH_GIT", "/usr/bin/git")
      .set_env("SSH_RECORD", (root / "record").string());
  // Applied after the defaults so that a case can replace or remove one, as the missing-context
  // case does with QUORVANTA_SSH_GIT.
  for (const auto& [name, value] : c.environment) {
    if (value) {
      role.set_env(name, expand(*value));
    } else {
      role.remove_env(name);
    }
  }
  role.working_directory = repo_.path();
  // The role needs a pipe on stdin for the input given below, which stands for what Git would
  // send.
  role.stdin_mode = support::StdinMode::Piped;

  const auto output = support::run_process(role, {.input = "from git\n"});
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(output->status.code, c.status);
  EXPECT_EQ(output->stderr_bytes, c.error_text);
  if (c.ssh_arguments) {
    Arguments expected;
    for (const auto& argument : *c.ssh_arguments) expected.push_back(expand(argument));
    std::string recorded;
    for (const auto& argument : expected) recorded += argument + "\n";
    EXPECT_EQ(read_file(root / "record"), recorded);
    EXPECT_EQ(output->stdout_bytes, "from git\n") << "the SSH program talks on the role's streams";
  } else {
    EXPECT_FALSE(std::filesystem::exists(root / "record"));
  }
}

// GoogleTest requires these names to be unique and alphanumeric, so a new case needs a name
// without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, GitSshRole, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvanta::git_authentication
