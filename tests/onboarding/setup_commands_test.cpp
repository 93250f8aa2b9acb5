/*
 * Calls the setup commands by name through TestApp and checks the returned JSON together with the
 * key files and onboarding.json on disk. The fixture points HOME and the configuration at a
 * temporary directory before a command runs. Commands go through ok(), which expects an answer and
 * hands back its JSON, or refused(), which expects an error and hands back its text. State builds
 * up within a test, so the order of steps matters: later checks rely on keys, links and settings
 * that earlier ones left behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "onboarding/ssh_keygen_run.hpp"
#include "onboarding/ssh_keys.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"
#include "support/process_scopes.hpp"
#include "support/test_app.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::onboarding {
namespace {

using quorvanta::testing::keygen;
using quorvanta::testing::read_file;
using quorvanta::testing::write_file;

// lstat looks at a link itself, not its target. The mask drops the file type bits and keeps the
// permission bits, so a regular file's 0100600 becomes 0600. If lstat fails, the zeroed struct
// yields 0 after the failure is recorded.
unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// A home without ~/.ssh, a fresh configuration directory and the commands.
class SetupCommands : public ::testing::Test {
 protected:
  SetupCommands() {
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(config());
    // An agent socket inherited from the developer's session would turn systemSshConfigured true
    // and spoil the snapshot comparisons.
    environment_.set("HOME", home().string()).unset("SSH_AUTH_SOCK");
    tool_configuration::initialize(config());
  }

  [[nodiscard]] std::filesystem::path home() const { return directory_ / "home"; }
  [[nodiscard]] std::filesystem::path config() const { return directory_ / "config"; }
  [[nodiscard]] std::filesystem::path app_key() const { return home() / ".ssh" / "quorvanta" / "github_ed25519"; }

  // Uses EXPECT because ASSERT cannot return from a function with a result. After an unexpected
  // error the caller gets a null Json, so the test goes on without reading a missing answer.
  Json ok(std::string_view name, Json arguments = Json::object()) {
    auto answer = app_.call(name, std::move(arguments));
    EXPECT_TRUE(answer) << name << ": " << answer.error();
    return answer ? *answer : Json();
  }
  // An unexpected answer yields an empty text, which also fails the caller's own check, whether
  // that compares a message or asks for a non-empty one.
  std::string refused(std::string_view name, Json arguments = Json::object()) {
    auto answer = app_.call(name, std::move(arguments));
    EXPECT_FALSE(answer) << name << " answered " << answer->dump();
    return answer ? std::string() : answer.error();
  }

  // A user key made by ssh-keygen outside the application folder.
  std::filesystem::path user_key(const std::string& name) {
    // The empty -N gives the key no passphrase, so ssh-keygen does not stop to ask. It also writes
    // the public half to name.pub beside the key.
    const auto key = directory_ / name;
    keygen({"-q", "-t", "ed25519", "-N", "", "-f", key.string()});
    return key;
  }

  // Declared first and so destroyed last: the application, the configuration scope and the
  // environment are gone before the directory they use.
  quorvanta::testing::TempDirectory directory_;
  quorvanta::testing::ScopedEnvironment environment_;
  quorvanta::testing::ScopedToolConfiguration tool_configuration_scope_;
  quorvanta::testing::TestApp app_;
};

TEST_F(SetupCommands, GenerationMakesAPrivateSelectedKeyAndRefusesToOverwriteIt) {
  const Json snapshot = ok("generate_setup_ssh_key");
  EXPECT_EQ(mode_of(home() / ".ssh" / "quorvanta"), 0700u);
  EXPECT_EQ(mode_of(app_key()), 0600u);
  EXPECT_EQ(snapshot["githubSshKey"], app_key().string());
  EXPECT_EQ(snapshot["githubSshKeyIsAppOwned"], true);
  EXPECT_EQ(snapshot["githubAppOwnedSshKeyPath"], app_key().string());
  const std::string public_line = snapshot["githubPublicKey"];
  EXPECT_TRUE(public_line.starts_with("ssh-ed25519 "));
  EXPECT_EQ(std::ranges::count(public_line, ' '), 1);  // no comment
  EXPECT_EQ(public_line, *parse_public_key(read_file(public_key_path(app_key()))));
  // Not a line of the private key reaches the answer.
  const std::string private_key = read_file(app_key());
  // The BEGIN and END lines are skipped and each line between them is searched for in the whole
  // answer. An empty line would count as found at position 0, so this relies on the key file
  // having none.
  std::istringstream lines(private_key);
  const std::string answered = snapshot.dump();
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("-----")) {
      EXPECT_EQ(answered.find(line), std::string::npos);
    }
  }
  // The new key is selected in the saved settings too, not just in the returned snapshot.
  EXPECT_NE(read_file(config() / "onboarding.json").find(app_key().string()), std::string::npos);

  // The same message is expected twice: with both files present, and with the .pub file alone.
  // Either state must block generation, or a leftover public key would be overwritten.
  const std::string exists = "A Quorvanta key already exists at " + app_key().string() +
                             ". Select that private key instead; setup will not overwrite it.";
  EXPECT_EQ(refused("generate_setup_ssh_key"), exists);
  std::filesystem::remove(app_key());  // only the .pub file left
  EXPECT_EQ(refused("generate_setup_ssh_key"), exists);
  EXPECT_EQ(read_file(public_key_path(app_key())).substr(0, 12), "ssh-ed25519 ");
}

TEST_F(SetupCommands, ALinkedKeyFolderIsRefused) {
  std::filesystem::create_directories(directory_ / "elsewhere");
  std::filesystem::create_directories(home() / ".ssh");
  // The link leads to a real, empty directory, so a check that followed links would accept it. The
  // last expectation shows that neither command wrote through it.
  std::filesystem::create_directory_symlink(directory_ / "elsewhere", home() / ".ssh" / "quorvanta");
  EXPECT_EQ(refused("generate_setup_ssh_key"), "The Quorvanta SSH folder must be a directory, not a link");
  EXPECT_EQ(refused("remove_setup_ssh_key"), "The Quorvanta SSH key folder is not a regular directory");
  EXPECT_TRUE(std::filesystem::is_empty(directory_ / "elsewhere"));
}

TEST_F(SetupCommands, SelectionAndRemoval) {
  ok("generate_setup_ssh_key");
  const auto mine = user_key("mine");

  // A refused key changes nothing; a typed path loses its blanks.
  EXPECT_EQ(refused("select_setup_ssh_key", {{"path", "relative/key"}}),
            "Choose an existing private key using its full path");
  EXPECT_EQ(ok("query_setup")["githubSshKey"], app_key().string());
  // Two leading spaces and a trailing tab are trimmed before the path is checked and stored.
  Json selected = ok("select_setup_ssh_key", {{"path", "  " + mine.string() + "\t"}});
  EXPECT_EQ(selected["githubSshKey"], mine.string());
  EXPECT_EQ(selected["githubSshKeyIsAppOwned"], false);
  // The application key is reported while another key is selected, so the interface can still
  // offer it.
  EXPECT_EQ(selected["githubAppOwnedSshKeyPath"], app_key().string());

  // Removal with another key selected: the files go, the selection and the file stay.
  const std::string saved = read_file(config() / "onboarding.json");
  Json removed = ok("remove_setup_ssh_key");
  EXPECT_FALSE(std::filesystem::exists(app_key()));
  EXPECT_FALSE(std::filesystem::exists(public_key_path(app_key())));
  EXPECT_EQ(removed["githubSshKey"], mine.string());
  EXPECT_EQ(removed["githubAppOwnedSshKeyPath"], nullptr);
  EXPECT_EQ(read_file(config() / "onboarding.json"), saved);

  // The application key spelled with a doubled separator is still the application key.
  ok("generate_setup_ssh_key");
  // This names the same file with different text, so a plain string comparison with app_key()
  // would miss the ownership.
  const std::string doubled = (home() / ".ssh").string() + "//quorvanta/github_ed25519";
  EXPECT_EQ(ok("select_setup_ssh_key", {{"path", doubled}})["githubSshKeyIsAppOwned"], true);
  // Removal when the files are gone already clears a selection that named them.
  std::filesystem::remove(app_key());
  // Both files are gone while the saved selection still holds the doubled spelling; removal must
  // match that as well to clear it.
  std::filesystem::remove(public_key_path(app_key()));
  EXPECT_EQ(ok("remove_setup_ssh_key")["githubSshKey"], nullptr);

  // A linked key file refuses removal before anything changes.
  ok("select_setup_ssh_key", {{"path", mine.string()}});
  // The target is a regular file, so the refusal has to come from looking at the link itself.
  std::filesystem::create_symlink(mine, app_key());
  EXPECT_EQ(refused("remove_setup_ssh_key"), "The Quorvanta key files must be regular files");
  EXPECT_TRUE(std::filesystem::is_symlink(app_key()));
  EXPECT_EQ(ok("query_setup")["githubSshKey"], mine.string());
  // An empty text clears the selection without looking at any file.
  EXPECT_EQ(ok("select_setup_ssh_key", {{"path", ""}})["githubSshKey"], nullptr);

  // A selected key that was deleted shows without its public key.
  ok("select_setup_ssh_key", {{"path", mine.string()}});
  // The private file alone is deleted. mine.pub stays, and the snapshot must still answer null for
  // the public key.
  std::filesystem::remove(mine);
  Json gone = ok("query_setup");
  EXPECT_EQ(gone["githubSshKey"], mine.string());
  EXPECT_EQ(gone["githubPublicKey"], nullptr);
}

TEST_F(SetupCommands, SnapshotSeesTheUsersOwnSshSetUp) {
  std::filesystem::create_directories(home() / ".ssh" / "id_rsa");  // a directory, not a key
  write_file(home() / ".ssh" / "id_dsa", "old key");
  Json snapshot = ok("query_setup");
  // Comparing the dumped text fixes the set of fields and their order as well as the values.
  // Neither the id_rsa directory nor the id_dsa file counts as a configured system.
  EXPECT_EQ(snapshot.dump(),
            R"({"firstRunEligible":true,"gitPath":null,"ghPath":null,"sshConfigPresent":false,)"
            R"("systemSshConfigured":false,"githubSshKey":null,"githubSshKeyIsAppOwned":false,)"
            R"("githubPublicKey":null,"githubAppOwnedSshKeyPath":null})");
  // An empty variable counts as unset, while the next value counts although no socket exists at
  // that path.
  environment_.set("SSH_AUTH_SOCK", "");
  EXPECT_EQ(ok("query_setup")["systemSshConfigured"], false);
  environment_.set("SSH_AUTH_SOCK", "/nowhere/agent.sock");
  EXPECT_EQ(ok("query_setup")["systemSshConfigured"], true);
  environment_.unset("SSH_AUTH_SOCK");
  // The agent variable was unset again just before, so this key file alone turns the answer true.
  write_file(home() / ".ssh" / "id_ecdsa_sk", "key");
  EXPECT_EQ(ok("query_setup")["systemSshConfigured"], true);
  write_file(home() / ".ssh" / "config", "Host *\n");
  snapshot = ok("query_setup");
  EXPECT_EQ(snapshot["sshConfigPresent"], true);

  // A dangling link where the application key would be counts as present.
  std::filesystem::create_directories(home() / ".ssh" / "quorvanta");
  // exists() follows links and would answer false here, so the snapshot has to look at the link
  // itself.
  std::filesystem::create_symlink(directory_ / "nothing", app_key());
  EXPECT_EQ(ok("query_setup")["githubAppOwnedSshKeyPath"], app_key().string());

  environment_.set("HOME", "");
  EXPECT_EQ(refused("query_setup"), "Your home directory is unavailable");
}

TEST_F(SetupCommands, ToolPaths) {
  write_file(directory_ / "bin" / "git", "not even executable");
  const std::string git = (directory_ / "bin" / "git").string();
  Json set = ok("set_setup_tool_path", {{"tool", "git"}, {"path", " " + git + " "}});
  EXPECT_EQ(set["gitPath"], git);
  EXPECT_EQ(ok("set_setup_tool_path", {{"tool", "gh"}, {"path", git}})["ghPath"], git);
  // A configured gh is used when it names a file, and no search replaces it when it does not.
  EXPECT_EQ(ok("github_cli_available"), true);

  // The rows fix the order of the checks. For svn, the relative bin/git gets the path error, so
  // the path is judged before the tool name; a blank path trims to empty, skips that check and
  // reaches the name error. Names are case-sensitive, as Git shows.
  struct Case {
    const char* tool;
    std::string path;
    const char* error;
  };
  for (const Case& c : {
           Case{"Git", git, "Unsupported tool"},
           Case{"svn", "bin/git", "Choose an existing executable using its full path"},
           Case{"svn", "  ", "Unsupported tool"},
           Case{"git", (directory_ / "bin").string(), "Choose an existing executable using its full path"},
           Case{"git", (directory_ / "missing").string(), "Choose an existing executable using its full path"},
       }) {
    // The parentheses build a std::string first; two plain C strings cannot be added.
    SCOPED_TRACE(c.tool + (" " + c.path));
    EXPECT_EQ(refused("set_setup_tool_path", {{"tool", c.tool}, {"path", c.path}}), c.error);
  }
  EXPECT_EQ(ok("query_setup")["gitPath"], git);

  // A write that fails puts the old settings back, in memory and on disk.
  const std::string saved = read_file(config() / "onboarding.json");
  // A directory occupying this name makes the save fail. The error text is not compared, just
  // required to be non-empty.
  std::filesystem::create_directory(config() / "onboarding.tmp");
  EXPECT_FALSE(refused("set_setup_tool_path", {{"tool", "git"}, {"path", ""}}).empty());
  EXPECT_EQ(ok("query_setup")["gitPath"], git);
  EXPECT_EQ(read_file(config() / "onboarding.json"), saved);
  std::filesystem::remove(config() / "onboarding.tmp");
  // With the obstacle removed the same clearing succeeds, and a path of blanks counts as empty.
  EXPECT_EQ(ok("set_setup_tool_path", {{"tool", "git"}, {"path", "   "}})["gitPath"], nullptr);
  // gh was configured with this same file above, so deleting it makes the command line tool
  // unavailable.
  std::filesystem::remove(git);
  EXPECT_EQ(ok("github_cli_available"), false);
}

}  // namespace
}  // namespace quorvanta::onboarding
