/*
 * Checks how the setup recognises a working GitHub SSH connection and which key made it. The plain
 * tests pass composed text to valid_remote_head and identify_system_ssh_key, with log lines built
 * around the fingerprints of freshly generated keys. The SshCheckCommand tests run the
 * check_setup_ssh command with real Git, while a script named ssh, first on PATH, takes its
 * behaviour from files that a test can rewrite between calls. Results are read from the answer,
 * the recorded capability observations and the traces left on disk.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include "onboarding/ssh_check.hpp"
#include "onboarding/ssh_keygen_run.hpp"
#include "onboarding/ssh_keys.hpp"
#include "process_environment/process_environment.hpp"
#include "support/git_fixture.hpp"
#include "support/process.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"
#include "support/own_git.hpp"
#include "support/process_scopes.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/observations.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::onboarding {
namespace {

using quorvanta::testing::keygen;
using quorvanta::testing::read_file;
using quorvanta::testing::write_file;

// Forty hex digits are the length of a SHA-1 object name; the 64-digit row below has the length of
// a SHA-256 one.
const std::string kHead40 = std::string(40, 'a');

TEST(SshCheck, ValidRemoteHead) {
  struct Case {
    std::string text;
    bool valid;
  };
  // One line is accepted: 40 or 64 hex digits in either case, a tab, HEAD and at most one line
  // ending. The row of 39 letters plus g has the right length of 40 and fails because g is not a
  // hex digit; a second line, even an empty one, fails too.
  for (const Case& c : {
           Case{kHead40 + "\tHEAD\n", true},
           Case{std::string(64, 'F') + "\tHEAD\r\n", true},
           Case{kHead40 + "\tHEAD", true},
           Case{kHead40 + "\tHEAD\n" + kHead40 + "\tHEAD\n", false},
           Case{kHead40 + "\tHEAD\n\n", false},
           Case{std::string(39, 'a') + "\tHEAD\n", false},
           Case{std::string(39, 'a') + "g\tHEAD\n", false},
           Case{kHead40 + "\trefs/heads/main\n", false},
           Case{kHead40 + " HEAD\n", false},
           Case{"", false},
       }) {
    EXPECT_EQ(valid_remote_head(c.text), c.valid) << c.text;
  }
}

// ssh-keygen -l prints the size, the fingerprint, the comment and the type. In "256 SHA256:abc me
// (ED25519)" the first space is at 3, so start is 4, and the next space at 14 gives a length of
// 10: "SHA256:abc".
std::string fingerprint_of(const std::filesystem::path& key) {
  const std::string listed = keygen({"-l", "-E", "sha256", "-f", key.string()});
  const auto start = listed.find(' ') + 1;
  return listed.substr(start, listed.find(' ', start) - start);
}

// The key type is fixed, which fits the ed25519 keys made here. The closing newline lets several
// lines be joined into one log.
std::string accepts(const std::string& path, const std::string& fingerprint) {
  return "debug1: Server accepts key: " + path + " ED25519 " + fingerprint + " explicit\n";
}
// The deciding line of a log: an accepted key counts once the log also says that authentication
// succeeded.
const std::string kSucceeded = "Authenticated to github.com ([140.82.121.4]:22) using \"publickey\".\n";

// A real ssh-agent of the test's own, stopped with the test.
class Agent {
 public:
  // ssh-agent goes to the background by itself and its first process exits, so run_process returns
  // while the agent lives on. Its pid is then known just from the printed shell text.
  explicit Agent(const std::filesystem::path& directory) : socket_(directory / "agent.sock") {
    support::ProcessSpec spec;
    spec.program = "ssh-agent";
    spec.arguments = {"-a", socket_.string(), "-s"};
    auto started = support::run_process(spec);
    EXPECT_TRUE(started && started->status.success());
    const auto& text = started->stdout_bytes;
    // Fourteen is the length of "SSH_AGENT_PID=", so at points to the first digit;
    // "SSH_AGENT_PID=4711; export" yields 4711.
    const auto at = text.find("SSH_AGENT_PID=") + 14;
    pid_ = std::stoi(text.substr(at, text.find(';', at) - at));
  }
  // Runs on an early return from a failed ASSERT as well, so the background agent does not outlive
  // the test.
  ~Agent() { ::kill(pid_, SIGTERM); }
  void add(const std::filesystem::path& key) const {
    support::ProcessSpec spec;
    spec.program = "ssh-add";
    spec.arguments = {"-q", key.string()};
    // The socket is given to this one process, so keys can be added before the test changes its
    // own environment.
    spec.set_env("SSH_AUTH_SOCK", socket_.string());
    auto added = support::run_process(spec);
    EXPECT_TRUE(added && added->status.success());
  }
  [[nodiscard]] const std::filesystem::path& socket() const { return socket_; }

 private:
  std::filesystem::path socket_;
  pid_t pid_ = 0;
};

TEST(SshCheck, IdentifiesTheKeyOpenSshUsed) {
  quorvanta::testing::TempDirectory directory;
  quorvanta::testing::ScopedEnvironment environment;
  const auto first = directory / "first";
  const auto second = directory / "second";
  const auto agent_only = directory / "agent_only";
  for (const auto& key : {first, second, agent_only}) keygen({"-q", "-t", "ed25519", "-N", "", "-f", key.string()});
  // Read now because the .pub file of this key is moved away later in the test.
  const auto second_line = *read_public_key_file(public_key_path(second));
  const auto agent_line = *read_public_key_file(public_key_path(agent_only));
  // Declared after the directory, so the agent is stopped before the directory holding its socket
  // goes.
  const Agent agent(directory.path());
  agent.add(agent_only);
  // A shell that exits at once and prints nothing keeps the developer's own shell profile out of
  // whatever starts $SHELL.
  quorvanta::testing::write_script(directory / "shell", "exit 0\n");
  environment.set("SSH_AUTH_SOCK", agent.socket().string()).set("SHELL", (directory / "shell").string());

  // The later accepted key wins; the path is the log's own.
  auto found = identify_system_ssh_key(accepts(first, fingerprint_of(first)) +
                                       accepts(second, fingerprint_of(second)) + kSucceeded);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->public_key, second_line);
  EXPECT_EQ(found->path, second.string());

  // Without its .pub file the private key is read.
  std::filesystem::rename(public_key_path(second), directory / "moved.pub");
  // The fingerprint comes from the moved .pub file, while the log names the private key's path.
  // This log also uses the other accepted wording of success.
  found = identify_system_ssh_key(accepts(second, fingerprint_of(directory / "moved.pub")) +
                                  "debug1: Authentication succeeded (publickey).\n");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->public_key, second_line);

  // A relative or missing path is looked up among the agent's keys: no path then.
  const auto agent_print = fingerprint_of(agent_only);
  // The fingerprint belongs to the key held by the agent, so the match has to come from there. The
  // logged path cannot be relied on, and the answer leaves it out.
  for (const std::string& path : {std::string("agent_only"), (directory / "gone").string()}) {
    found = identify_system_ssh_key(accepts(path, agent_print) + "debug1: " + kSucceeded);
    ASSERT_TRUE(found) << path;
    EXPECT_EQ(found->public_key, agent_line);
    EXPECT_EQ(found->path, std::nullopt);
  }

  // A later line with a fingerprint that is not 32 bytes clears the candidate;
  // a log without a deciding line identifies nothing.
  EXPECT_FALSE(identify_system_ssh_key(accepts(first, fingerprint_of(first)) +
                                       accepts(second, "SHA256:AAAA") + kSucceeded));
  EXPECT_FALSE(identify_system_ssh_key(accepts(first, fingerprint_of(first))));
}

// The check end to end: real Git through the SSH program role, with a
// stand-in `ssh` that writes OpenSSH's log lines to the -E file and serves a
// local bare repository, or fails the way OpenSSH does.
class SshCheckCommand : public ::testing::Test {
 protected:
  SshCheckCommand() {
    const auto& root = fixture_.root();
    fixture_.commit("first", {{"a.txt", "1\n"}});
    head_ = fixture_.git({"rev-parse", "HEAD"}).substr(0, 40);
    bare_ = root / "remote.git";
    // The clone plays the remote repository, so Git completes a real exchange without a network.
    fixture_.git({"clone", "-q", "--bare", fixture_.path().string(), bare_.string()});
    quorvanta::testing::write_script(root / "shell", "exit 0\n");
    // The loop remembers the previous argument, so the value after -E becomes the log file;
    // without -E no log is written. The mode is read on each run. In serve mode git-upload-pack
    // replaces the script and speaks to Git over its stdin and stdout. The noisy mode writes 70000
    // bytes, more than the 65536 that a run may return per stream.
    quorvanta::testing::write_script(
        root / "bin/ssh",
        "echo called >> \"$SSH_CALLS\"\n"
        "log=; previous=\n"
        "for argument; do [ \"$previous\" = -E ] && log=$argument; previous=$argument; done\n"
        "[ -n \"$log\" ] && cat \"$SSH_LOG_LINES\" >> \"$log\"\n"
        "case $(cat \"$SSH_MODE\") in\n"
        "  serve) exec git-upload-pack \"$BARE\" ;;\n"
        "  hostkey) printf 'Permission denied (publickey).\\nHost key verification failed.\\n' >&2; exit 255 ;;\n"
        "  publickey) echo 'git@github.com: Permission denied (publickey).' >&2; exit 255 ;;\n"
        "  noisy) head -c 70000 /dev/zero | tr '\\0' x >&2; exit 255 ;;\n"
        "esac\n");
    write_file(root / "mode", "serve");
    write_file(root / "log-lines", "");
    std::filesystem::create_directories(root / "home");
    std::filesystem::create_directories(root / "tmp");
    // The commit and clone above ran before this change. PATH puts the script ahead of the
    // system's ssh, and the unset GIT_SSH variables would otherwise let Git pick another program.
    // TMPDIR gives the test a folder of its own, so a file found there was left by the check.
    environment_.set("SHELL", (root / "shell").string())
        .set("PATH", (root / "bin").string() + ":/usr/bin:/bin")
        .set("HOME", (root / "home").string())
        .set("TMPDIR", (root / "tmp").string())
        .set("GIT_CONFIG_GLOBAL", (root / "gitconfig").string())
        .set("SSH_CALLS", (root / "calls").string())
        .set("SSH_MODE", (root / "mode").string())
        .set("SSH_LOG_LINES", (root / "log-lines").string())
        .set("BARE", bare_.string())
        .unset("SSH_AUTH_SOCK")
        .unset("GIT_SSH_COMMAND")
        .unset("GIT_SSH")
        .unset("GIT_SSH_VARIANT")
        .unset("QUORVANTA_BUNDLED_GIT_DIR");
    write_file(root / "gitconfig", "");
    tool_configuration::initialize(root / "config");
  }

  // For checks that run to their end. A rejected connection is still an answer, with authenticated
  // false; tests that expect the command itself to fail call the application directly.
  Json check() {
    auto answer = app_.call("check_setup_ssh");
    EXPECT_TRUE(answer) << answer.error();
    return answer ? *answer : Json();
  }
  // Observations are looked up by program path, so the tests ask for the same Git command that the
  // application resolves.
  [[nodiscard]] std::string git() const {
    return support::utf8::path_text(process_environment::git_command()->program);
  }
  // The script's first line creates this file, so its absence proves that no connection was tried.
  [[nodiscard]] bool ssh_called() const { return std::filesystem::exists(fixture_.root() / "calls"); }
  [[nodiscard]] bool temporary_files_left() const { return !std::filesystem::is_empty(fixture_.root() / "tmp"); }

  quorvanta::testing::OwnGit own_git_;  // the SSH observations are this test's alone
  // Declared before the environment and the application, so the repository and its files outlast
  // both when the test is torn down.
  quorvanta::testing::GitFixture fixture_;
  std::string head_;
  std::filesystem::path bare_;
  quorvanta::testing::ScopedEnvironment environment_;
  quorvanta::testing::ScopedToolConfiguration tool_configuration_scope_;
  quorvanta::testing::TestApp app_;
};

TEST_F(SshCheckCommand, WithAConfiguredKeyOnlyTheConnectionIsRecorded) {
  write_file(fixture_.root() / "key", "private key\n");
  // Sets the key directly, without the select command. The temporary lock lasts until the end of
  // this statement, so it is released before check() runs the command. The script does not read
  // the key file, so its content need not be a real key.
  tool_configuration::state()->get().lock()->config.github_ssh_key = fixture_.root() / "key";
  const Json answer = check();
  EXPECT_EQ(answer.dump(), R"({"authenticated":true,"message":"GitHub SSH authentication works for Quorvanta.",)"
                           R"("systemIdentity":null})");
  const auto observed = tool_compatibility::observation("git", git(), "git_github_ssh");
  ASSERT_TRUE(observed);
  EXPECT_EQ(observed->status, tool_compatibility::CapabilityStatus::Supported);
  // No observation exists at all, which differs from the Unverified one recorded when a log was
  // made but named no key.
  EXPECT_FALSE(tool_compatibility::observation("git", git(), "git_github_ssh_system_identity"));
  EXPECT_FALSE(temporary_files_left());  // no identity log was made
}

TEST_F(SshCheckCommand, IdentifiesTheSystemKeyThroughTheLog) {
  const auto key = fixture_.root() / "home" / ".ssh" / "id_ed25519";
  std::filesystem::create_directories(key.parent_path());
  keygen({"-q", "-t", "ed25519", "-N", "", "-f", key.string()});
  // The script copies these lines into the log that the check requests, naming a real key under
  // the test's HOME.
  write_file(fixture_.root() / "log-lines", accepts(key, fingerprint_of(key)) + kSucceeded);
  const Json answer = check();
  EXPECT_EQ(answer["authenticated"], true);
  EXPECT_EQ(answer["systemIdentity"]["publicKey"], *read_public_key_file(public_key_path(key)));
  EXPECT_EQ(answer["systemIdentity"]["path"], key.string());
  EXPECT_EQ(tool_compatibility::observation("git", git(), "git_github_ssh_system_identity")->status,
            tool_compatibility::CapabilityStatus::Supported);
  EXPECT_FALSE(temporary_files_left());

  // A log over 64 KiB is ignored: the connection still works, the key is unknown.
  write_file(fixture_.root() / "log-lines", std::string(70'000, '#') + "\n" + accepts(key, fingerprint_of(key)) + kSucceeded);
  // The valid lines still stand at the end of the log, so its size alone makes the key unknown.
  const Json unknown = check();
  EXPECT_EQ(unknown["authenticated"], true);
  EXPECT_EQ(unknown["systemIdentity"], nullptr);
  // The earlier Supported result for the same Git is replaced, not kept.
  EXPECT_EQ(tool_compatibility::observation("git", git(), "git_github_ssh_system_identity")->status,
            tool_compatibility::CapabilityStatus::Unverified);
}

TEST_F(SshCheckCommand, RefusalsChooseTheirMessage) {
  // This mode prints both "Permission denied (publickey)." and the host key failure, so the test
  // shows that the host key message takes precedence.
  write_file(fixture_.root() / "mode", "hostkey");
  Json answer = check();
  EXPECT_EQ(answer["authenticated"], false);
  EXPECT_EQ(answer["message"],
            "GitHub's host key is not trusted yet. Verify its fingerprint against GitHub's documentation before "
            "adding it to known_hosts.");
  EXPECT_EQ(tool_compatibility::observation("git", git(), "git_github_ssh")->status,
            tool_compatibility::CapabilityStatus::Unverified);
  write_file(fixture_.root() / "mode", "publickey");
  EXPECT_EQ(check()["message"], "GitHub did not accept the key. Add the public key to your GitHub account, then check again.");
  EXPECT_FALSE(temporary_files_left());

  // A run that ends the check early still removes the identity log.
  write_file(fixture_.root() / "mode", "noisy");
  // Called directly because check() would report the expected error as a failure.
  auto answer_early = app_.call("check_setup_ssh");
  ASSERT_FALSE(answer_early);
  EXPECT_EQ(answer_early.error(), "Tool output exceeded the setup response limit");
  EXPECT_TRUE(ssh_called());
  EXPECT_FALSE(temporary_files_left());
}

TEST_F(SshCheckCommand, ARewriteOfTheProbeAddressStopsBeforeConnecting) {
  write_file(fixture_.root() / "gitconfig", "[url \"ssh://git@github.com/\"]\n\tinsteadOf = git@github.com:\n");
  auto answer = app_.call("check_setup_ssh");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(),
            "Git rewrites the GitHub SSH URL. Verify access using your existing Git configuration, or remove the "
            "rewrite before running this check.");
  EXPECT_FALSE(ssh_called());
  // Nothing was tried, so nothing is recorded, not even an Unverified result.
  EXPECT_FALSE(tool_compatibility::observation("git", git(), "git_github_ssh"));
}

}  // namespace
}  // namespace quorvanta::onboarding
