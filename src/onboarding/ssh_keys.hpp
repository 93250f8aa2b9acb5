#pragma once
// Where SSH keys live for the set-up, and how a public key is recognised,
// derived from a private key and matched against an OpenSSH fingerprint.
// Public keys are answered as one line: the algorithm, one space and the
// base64 key data, without comment.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvanta::onboarding {

inline constexpr char kHomeUnavailable[] = "Your home directory is unavailable";

// $HOME/.ssh. A HOME that is unset, empty or relative counts as unavailable:
// resolving it against the working directory could put a private key in
// whatever folder the program was started from.
std::expected<std::filesystem::path, std::string> home_ssh_dir();

// ~/.ssh/quorvanta and the application's key in it, github_ed25519.
std::filesystem::path app_key_folder(const std::filesystem::path& ssh_dir);
std::filesystem::path app_key_path(const std::filesystem::path& ssh_dir);

// The private key's path with ".pub" appended to the whole path.
std::filesystem::path public_key_path(const std::filesystem::path& private_key);

// The public key line in the text (its first key), or nothing.
std::optional<std::string> parse_public_key(std::string_view text);

// The public key line of a file of at most 16,384 bytes, or nothing.
std::optional<std::string> read_public_key_file(const std::filesystem::path& path);

// read_public_key_file of the key's ".pub" file.
std::optional<std::string> public_key(const std::filesystem::path& private_key);

// The public key stored in the clear in a passphrase-protected OpenSSH key
// file holding exactly one key; nothing for anything else.
std::optional<std::string> encrypted_openssh_public_key(const std::filesystem::path& private_key);

// The public key line of a private key, checked against the ".pub" file
// beside it; the error is the message for the user. May run ssh-keygen for
// up to 5 seconds.
std::expected<std::string, std::string> public_key_for_private_path(const std::filesystem::path& private_key);

// True when the fingerprint is the key's OpenSSH SHA-256 fingerprint
// ("SHA256:" and unpadded base64).
bool has_public_key_fingerprint(std::string_view key_line, std::string_view fingerprint);

}  // namespace quorvanta::onboarding
