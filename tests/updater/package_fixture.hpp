#pragma once
// Update packages made by the tests: ustar archives written entry by entry
// (so that they can hold what a careful packer never would: "..", absolute
// names, links), gzip-compressed, and signed with an Ed25519 key made for
// the test.

#include <filesystem>
#include <string>
#include <vector>

namespace quorvanta::updater::testing {

struct TarEntry {
  std::string name;
  std::string content;
  char type = '0';  // '0' file, '5' directory, '2' symbolic link, '1' hard link
  unsigned mode = 0644;
  std::string link_target;
  std::string prefix;  // the ustar name prefix, joined to the name with "/"
};

// The SHA-256 of `bytes` in lowercase hexadecimal.
std::string sha256_hex(const std::string& bytes);

// A gzip-compressed ustar archive of the entries.
std::string make_package(const std::vector<TarEntry>& entries);

// The entries of a small installation: an executable "quorvanta" script that
// prints `marker`, and a resource file.
std::vector<TarEntry> installation_entries(const std::string& marker);

class SigningKey {
 public:
  SigningKey();
  ~SigningKey();
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;

  // The raw 32-byte public key in base64, as the configuration holds it.
  [[nodiscard]] std::string public_key() const;
  // The base64 signature of `bytes`.
  [[nodiscard]] std::string sign(const std::string& bytes) const;

 private:
  void* key_;  // EVP_PKEY
};

}  // namespace quorvanta::updater::testing
