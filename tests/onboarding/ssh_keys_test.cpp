#include <gtest/gtest.h>

#include "onboarding/ssh_keygen_run.hpp"
#include "onboarding/ssh_keys.hpp"
#include "support/base64.hpp"
#include "support/process.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::onboarding {
namespace {

using quorvanta::testing::keygen;
using quorvanta::testing::read_file;
using quorvanta::testing::TempDirectory;
using quorvanta::testing::write_file;

const std::string kKeyData = "AAAAC3NzaC1lZDI1NTE5AAAAIGt0ZXN0LWtleS1kYXRhLWZvci1wYXJzaW5n";

// A new Ed25519 key at `path` (with its .pub), protected by `passphrase` when not empty.
void make_key(const std::filesystem::path& path, const std::string& passphrase = "", bool pem = false) {
  std::vector<std::string> arguments = {"-q", "-t", pem ? "ecdsa" : "ed25519", "-N", passphrase, "-C", "me@host", "-f",
                                        path.string()};
  if (pem) arguments.insert(arguments.begin(), {"-m", "PEM"});
  keygen(arguments);
}

std::string pub_line(const std::filesystem::path& private_key) {
  return *parse_public_key(read_file(public_key_path(private_key)));
}

TEST(SshKeys, ParsePublicKeyNormalisesAndRefuses) {
  EXPECT_EQ(parse_public_key("  ssh-ed25519 " + kKeyData + " me@host\n"), "ssh-ed25519 " + kKeyData);
  EXPECT_EQ(parse_public_key("sk-ssh-ed25519@openssh.com\u2003" + kKeyData), "sk-ssh-ed25519@openssh.com " + kKeyData);
  for (const std::string& text : std::vector<std::string>{"ssh-dss " + kKeyData, "SSH-RSA " + kKeyData, "ssh-ed25519 " + kKeyData.substr(0, 31),
                                 "ssh-ed25519 " + kKeyData.substr(0, 40) + "-", "ssh-ed25519 " + kKeyData.substr(0, 40) + "_",
                                 "ssh-ed25519", ""}) {
    EXPECT_EQ(parse_public_key(text), std::nullopt) << text;
  }
  EXPECT_EQ(public_key_path("/k/key.old"), std::filesystem::path("/k/key.old.pub"));
}

TEST(SshKeys, PublicKeyFilesOverTheLimitAreNotRead) {
  TempDirectory directory;
  const std::string line = "ssh-ed25519 " + kKeyData + "\n";
  write_file(directory / "exact.pub", line + std::string(16'384 - line.size(), '#'));
  write_file(directory / "over.pub", line + std::string(16'385 - line.size(), '#'));
  EXPECT_EQ(read_public_key_file(directory / "exact.pub"), "ssh-ed25519 " + kKeyData);
  EXPECT_EQ(read_public_key_file(directory / "over.pub"), std::nullopt);
}

TEST(SshKeys, DerivesThePublicKeyOfAPrivateKey) {
  TempDirectory directory;
  const auto plain = directory / "plain";
  make_key(plain);
  const auto plain_line = pub_line(plain);
  const auto locked = directory / "locked";
  make_key(locked, "secret passphrase");
  const auto locked_line = pub_line(locked);
  const auto pem = directory / "pem";
  make_key(pem, "secret passphrase", true);

  // Accepted: with or without its .pub file; a locked OpenSSH key by its .pub file.
  EXPECT_EQ(public_key_for_private_path(plain), plain_line);
  EXPECT_EQ(public_key_for_private_path(locked), locked_line);
  std::filesystem::remove(public_key_path(plain));
  EXPECT_EQ(public_key_for_private_path(plain), plain_line);
  EXPECT_TRUE(plain_line.starts_with("ssh-ed25519 "));

  std::filesystem::copy_file(public_key_path(locked), public_key_path(plain));
  std::filesystem::copy_file(public_key_path(locked), directory / "copy");
  std::filesystem::remove(public_key_path(locked));
  struct Case {
    std::filesystem::path path;
    const char* error;
  };
  for (const Case& c : {
           Case{plain, "The .pub file beside the selected private key belongs to a different key."},
           Case{locked, "Keep the matching .pub file beside your passphrase-protected private key."},
           Case{pem, "Could not derive a public key from this private key. For a passphrase-protected key, use "
                     "OpenSSH private key format and unlock it in your SSH agent."},
           Case{public_key_path(pem), "Choose an existing private key using its full path"},
           Case{"relative/key", "Choose an existing private key using its full path"},
           Case{directory / "missing", "Choose an existing private key using its full path"},
           Case{directory / "copy", "Select a private key, not its .pub file"},
       }) {
    SCOPED_TRACE(c.path);
    auto derived = public_key_for_private_path(c.path);
    ASSERT_FALSE(derived);
    EXPECT_EQ(derived.error(), c.error);
  }
}

TEST(SshKeys, ReadsTheClearPublicKeyOfOnlyWellFormedLockedContainers) {
  TempDirectory directory;
  const auto locked = directory / "locked";
  make_key(locked, "secret passphrase");
  EXPECT_EQ(encrypted_openssh_public_key(locked), pub_line(locked));

  // Rebuild the container with one change and write it back as a key file.
  const std::string text = read_file(locked);
  const std::string begin = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
  const std::string end = "-----END OPENSSH PRIVATE KEY-----\n";
  std::string encoded = text.substr(begin.size(), text.size() - begin.size() - end.size());
  std::erase(encoded, '\n');
  const std::string container = *support::base64::decode(encoded);
  auto rewrite = [&](const std::string& changed, const char* name) {
    write_file(directory / name, begin + support::base64::encode(changed) + "\n" + end);
    return encrypted_openssh_public_key(directory / name);
  };
  // The number of keys sits after the magic, the cipher, the KDF name and its options.
  std::size_t offset = 15;
  for (int field = 0; field < 3; ++field) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(container.data() + offset);
    offset += 4 + ((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]);
  }
  std::string two_keys = container;
  two_keys[offset + 3] = 2;
  EXPECT_EQ(rewrite(container, "same"), pub_line(locked));
  EXPECT_EQ(rewrite(two_keys, "two"), std::nullopt);
  EXPECT_EQ(rewrite(container + "x", "longer"), std::nullopt);

  make_key(directory / "plain");
  EXPECT_EQ(encrypted_openssh_public_key(directory / "plain"), std::nullopt);  // cipher "none"
}

TEST(SshKeys, FingerprintsMatchSshKeygen) {
  TempDirectory directory;
  for (const char* type : {"ed25519", "ecdsa", "rsa"}) {
    SCOPED_TRACE(type);
    const auto key = directory / type;
    keygen({"-q", "-t", type, "-N", "", "-f", key.string()});
    // "256 SHA256:… comment (ED25519)"
    const std::string listed = keygen({"-l", "-E", "sha256", "-f", public_key_path(key).string()});
    const std::string fingerprint = listed.substr(listed.find(' ') + 1, listed.find(' ', listed.find(' ') + 1) - listed.find(' ') - 1);
    const std::string line = pub_line(key);
    EXPECT_TRUE(has_public_key_fingerprint(line, fingerprint)) << fingerprint;
    EXPECT_FALSE(has_public_key_fingerprint(line, "sha256:" + fingerprint.substr(7)));
    EXPECT_FALSE(has_public_key_fingerprint(line, fingerprint + "="));
    const std::string md5 = keygen({"-l", "-E", "md5", "-f", public_key_path(key).string()});
    EXPECT_FALSE(has_public_key_fingerprint(line, md5.substr(md5.find(' ') + 1, 52)));
  }
}

TEST(SshKeys, AnEmptyOrRelativeHomeIsUnavailable) {
  quorvanta::testing::ScopedEnvironment environment;
  for (const char* home : {"", "relative/home"}) {
    environment.set("HOME", home);
    EXPECT_EQ(home_ssh_dir().error(), kHomeUnavailable) << home;
  }
  environment.unset("HOME");
  EXPECT_EQ(home_ssh_dir().error(), kHomeUnavailable);
  environment.set("HOME", "/no/such/home");
  EXPECT_EQ(home_ssh_dir(), std::filesystem::path("/no/such/home/.ssh"));
}

}  // namespace
}  // namespace quorvanta::onboarding
