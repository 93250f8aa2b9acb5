/*
 * Checks, as tables of cases, the pure functions that interpret an SSH command line. ssh_host
 * finds the destination among Git's arguments, ssh_variant decides which kind of SSH program is in
 * use, and variant_arguments rewrites Git's OpenSSH-style arguments for that kind or returns an
 * error text. No process is started.
 */
#include <gtest/gtest.h>

#include "git_authentication/detail/ssh_variant.hpp"
#include "git_authentication/git_authentication.hpp"

namespace quorvanta::git_authentication {
namespace {

using Arguments = std::vector<std::string>;

TEST(SshHost, FindsTheDestinationAfterOptionsInLowerCase) {
  const struct {
    Arguments arguments;
    // None means that no destination could be read, which differs from a destination that is
    // empty.
    std::optional<std::string> host;
  } cases[] = {
      {{"-o", "SendEnv=GIT_PROTOCOL", "-p", "22", "git@GitHub.COM", "git-upload-pack 'a.git'"},
       "github.com"},
      {{"-4", "-o", "BatchMode=yes", "example.com", "cmd"}, "example.com"},
      {{"a@b@Host.Example", "cmd"}, "host.example"},
      {{"-i", "key", "-l", "user", "-F", "config", "-J", "jump", "-S", "socket", "host"}, "host"},
      {{"-p", "22", "", "host"}, ""},
      {{"-o", "SendEnv=GIT_PROTOCOL", "-6", "-p"}, std::nullopt},
      {{"-pp", "host"}, "host"},  // not the two-byte option: skipped alone
      {{"-o", "x", "bad\xff@host", "good@host"}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ssh_host(c.arguments), c.host) << ::testing::PrintToString(c.arguments);
  }
}

// A configured name is lower-cased and used even when unknown, as with "openssh-ish". Without one,
// or with "auto" in any case, the program's file name decides, ignoring folders, .exe and trailing
// arguments; an empty text gives "ssh".
TEST(SshVariant, ConfiguredUnlessAutoThenDetectedFromTheProgram) {
  const struct {
    std::optional<std::string> configured;
    std::string detection_text;
    std::string variant;
  } cases[] = {
      {std::nullopt, "", "ssh"},
      {std::nullopt, "/opt/bin/plink.exe -v", "plink"},
      {"AUTO", "c:/program files/tortoisegit/bin/tortoiseplink.exe", "tortoiseplink"},
      {std::nullopt, "/usr/bin/putty", "putty"},
      {"Simple", "/usr/bin/plink", "simple"},
      {"OpenSSH-ish", "", "openssh-ish"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::ssh_variant(c.configured, c.detection_text), c.variant) << c.detection_text;
  }
}

// For the plink family, -p becomes -P and the SendEnv option is dropped. tortoiseplink gets -batch
// on every run, so an automatic one carries it twice. An unknown variant is treated like ssh.
// putty and simple are refused on automatic runs, and simple also rejects a port.
TEST(SshVariant, TranslatesGitsArgumentsAndAddsNonInteractiveOptions) {
  const Arguments git_arguments = {"-o", "SendEnv=GIT_PROTOCOL", "-p", "2222", "git@host", "cmd"};
  const struct {
    std::string variant;
    bool automatic;
    Arguments arguments;
    std::expected<Arguments, std::string> expected;
  } cases[] = {
      {"ssh", false, git_arguments, git_arguments},
      {"ssh", true, git_arguments,
       Arguments{"-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes", "-o",
                 "SendEnv=GIT_PROTOCOL", "-p", "2222", "git@host", "cmd"}},
      {"something-else",
       true,
       {"host", "cmd"},
       Arguments{"-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes", "host", "cmd"}},
      {"plink", false, git_arguments, Arguments{"-P", "2222", "git@host", "cmd"}},
      {"plink", true, git_arguments, Arguments{"-batch", "-P", "2222", "git@host", "cmd"}},
      {"putty", false, git_arguments, Arguments{"-P", "2222", "git@host", "cmd"}},
      {"tortoiseplink", false, git_arguments, Arguments{"-batch", "-P", "2222", "git@host", "cmd"}},
      {"tortoiseplink", true, git_arguments,
       Arguments{"-batch", "-batch", "-P", "2222", "git@host", "cmd"}},
      {"simple", false, {"-o", "SendEnv=GIT_PROTOCOL", "host", "cmd"}, Arguments{"host", "cmd"}},
      {"simple", false, git_arguments,
       std::unexpected(std::string("The existing SSH variant does not support a port"))},
      {"plink", false, {"host", "cmd", "-o"}, std::unexpected(std::string("Missing SSH option"))},
      {"putty",
       false,
       {"-o", "BatchMode=yes", "host"},
       std::unexpected(std::string("The existing SSH variant does not support this option"))},
      {"putty",
       true,
       {"host", "cmd"},
       std::unexpected(std::string(
           "Automatic Git cannot safely disable prompts for this SSH variant. Fetch manually or "
           "configure an OpenSSH-compatible ssh.variant."))},
      {"simple",
       true,
       {"host", "cmd"},
       std::unexpected(std::string(
           "Automatic Git cannot safely disable prompts for this SSH variant. Fetch manually or "
           "configure an OpenSSH-compatible ssh.variant."))},
  };
  for (const auto& c : cases) {
    // Comparing the expected objects checks the arguments on success and the exact message on
    // failure.
    EXPECT_EQ(detail::variant_arguments(c.variant, c.arguments, c.automatic), c.expected)
        << c.variant << (c.automatic ? " automatic " : " ")
        << ::testing::PrintToString(c.arguments);
  }
}

}  // namespace
}  // namespace quorvanta::git_authentication
