#include "onboarding/ssh_keys.hpp"

#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "git_authentication/git_authentication.hpp"
#include "onboarding/bounded_output.hpp"
#include "process_environment/process_environment.hpp"
#include "support/base64.hpp"
#include "support/files.hpp"
#include "support/path_kinds.hpp"
#include "support/process.hpp"
#include "support/unique_fd.hpp"
#include "support/utf8.hpp"

namespace quorvanta::onboarding {
namespace {

constexpr std::size_t kPublicKeyFileLimit = 16'384;
constexpr std::size_t kPrivateKeyHeadBytes = 128;
constexpr std::size_t kContainerLimit = 65'536;
constexpr std::size_t kShortestKeyData = 32;
constexpr auto kDeriveDeadline = std::chrono::seconds(5);

constexpr std::array<std::string_view, 7> kAlgorithms = {
    "ssh-rsa",
    "ssh-ed25519",
    "ecdsa-sha2-nistp256",
    "ecdsa-sha2-nistp384",
    "ecdsa-sha2-nistp521",
    "sk-ssh-ed25519@openssh.com",
    "sk-ecdsa-sha2-nistp256@openssh.com",
};

constexpr std::array<std::string_view, 5> kPrivateKeyLabels = {
    "OPENSSH PRIVATE KEY", "RSA PRIVATE KEY", "EC PRIVATE KEY", "PRIVATE KEY", "ENCRYPTED PRIVATE KEY",
};

constexpr std::string_view kOpensshBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view kOpensshEnd = "-----END OPENSSH PRIVATE KEY-----";

bool is_key_data_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=';
}

// The pieces of the text between runs of Unicode white space.
std::vector<std::string_view> whitespace_pieces(std::string_view text, std::size_t wanted) {
  std::vector<std::string_view> pieces;
  std::size_t offset = 0;
  std::size_t piece_start = std::string_view::npos;
  while (offset < text.size() && pieces.size() < wanted) {
    const auto decoded = support::utf8::decode_at(text, offset);
    const bool blank = decoded.valid && support::utf8::is_whitespace(decoded.code_point);
    if (blank && piece_start != std::string_view::npos) {
      pieces.push_back(text.substr(piece_start, offset - piece_start));
      piece_start = std::string_view::npos;
    } else if (!blank && piece_start == std::string_view::npos) {
      piece_start = offset;
    }
    offset += decoded.length;
  }
  if (piece_start != std::string_view::npos && pieces.size() < wanted) pieces.push_back(text.substr(piece_start));
  return pieces;
}

bool has_private_key_header(std::string_view text) {
  return std::ranges::any_of(kPrivateKeyLabels, [text](std::string_view label) {
    const std::string header = "-----BEGIN " + std::string(label) + "-----";
    return text.starts_with(header);
  });
}

// Reads OpenSSH's "string" fields (a 32-bit big-endian length and the bytes).
class ContainerReader {
 public:
  explicit ContainerReader(std::string_view bytes) : rest_(bytes) {}
  std::optional<std::uint32_t> number() {
    if (rest_.size() < 4) return std::nullopt;
    const auto* data = reinterpret_cast<const unsigned char*>(rest_.data());
    const std::uint32_t value = (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
                                (std::uint32_t{data[2]} << 8) | data[3];
    rest_.remove_prefix(4);
    return value;
  }
  std::optional<std::string_view> string() {
    auto length = number();
    if (!length || *length > rest_.size()) return std::nullopt;
    auto value = rest_.substr(0, *length);
    rest_.remove_prefix(*length);
    return value;
  }
  bool skip_magic(std::string_view magic) {
    if (!rest_.starts_with(magic)) return false;
    rest_.remove_prefix(magic.size());
    return true;
  }
  [[nodiscard]] std::size_t remaining() const { return rest_.size(); }

 private:
  std::string_view rest_;
};

}  // namespace

std::expected<std::filesystem::path, std::string> home_ssh_dir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home != '/') return std::unexpected(std::string(kHomeUnavailable));
  return std::filesystem::path(home) / ".ssh";
}

std::filesystem::path app_key_folder(const std::filesystem::path& ssh_dir) { return ssh_dir / "quorvanta"; }

std::filesystem::path app_key_path(const std::filesystem::path& ssh_dir) {
  return app_key_folder(ssh_dir) / "github_ed25519";
}

std::filesystem::path public_key_path(const std::filesystem::path& private_key) {
  return std::filesystem::path(private_key.native() + ".pub");
}

std::optional<std::string> parse_public_key(std::string_view text) {
  const auto pieces = whitespace_pieces(support::utf8::trim(text), 2);
  if (pieces.size() < 2) return std::nullopt;
  const auto algorithm = pieces[0];
  const auto data = pieces[1];
  if (std::ranges::find(kAlgorithms, algorithm) == kAlgorithms.end()) return std::nullopt;
  if (data.size() < kShortestKeyData || !std::ranges::all_of(data, is_key_data_character)) return std::nullopt;
  return std::string(algorithm) + " " + std::string(data);
}

std::optional<std::string> read_public_key_file(const std::filesystem::path& path) {
  if (!support::names_regular_file(path)) return std::nullopt;
  support::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || info.st_size > static_cast<off_t>(kPublicKeyFileLimit)) {
    return std::nullopt;
  }
  auto bytes = support::files::read_head(path, kPublicKeyFileLimit);
  if (!bytes || !support::utf8::is_valid(*bytes)) return std::nullopt;
  return parse_public_key(*bytes);
}

std::optional<std::string> public_key(const std::filesystem::path& private_key) {
  return read_public_key_file(public_key_path(private_key));
}

std::optional<std::string> encrypted_openssh_public_key(const std::filesystem::path& private_key) {
  auto read = support::files::read_head(private_key, kContainerLimit);
  if (!read || !support::utf8::is_valid(*read)) return std::nullopt;
  const auto text = support::utf8::trim(*read);
  if (text.size() < kOpensshBegin.size() + kOpensshEnd.size() || !text.starts_with(kOpensshBegin) ||
      !text.ends_with(kOpensshEnd)) {
    return std::nullopt;
  }
  std::string encoded;
  for (const char c : text.substr(kOpensshBegin.size(), text.size() - kOpensshBegin.size() - kOpensshEnd.size())) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') encoded += c;
  }
  auto container = support::base64::decode(encoded);
  if (!container || container->size() < 19) return std::nullopt;

  ContainerReader reader(*container);
  if (!reader.skip_magic(std::string_view("openssh-key-v1\0", 15))) return std::nullopt;
  const auto cipher = reader.string();
  if (!cipher || *cipher == "none") return std::nullopt;
  if (!reader.string() || !reader.string()) return std::nullopt;  // KDF name and options
  const auto keys = reader.number();
  if (!keys || *keys != 1) return std::nullopt;
  const auto blob = reader.string();
  if (!blob || blob->size() < 4) return std::nullopt;
  const auto private_length = reader.number();
  if (!private_length || *private_length != reader.remaining()) return std::nullopt;

  ContainerReader blob_reader(*blob);
  const auto type = blob_reader.string();
  if (!type || type->size() > blob->size() - 4 || !support::utf8::is_valid(*type)) return std::nullopt;
  return parse_public_key(std::string(*type) + " " + support::base64::encode(*blob));
}

std::expected<std::string, std::string> public_key_for_private_path(const std::filesystem::path& private_key) {
  const std::string name = private_key.filename().string();
  const auto dot = name.rfind('.');
  if (!private_key.is_absolute() || !support::names_regular_file(private_key) ||
      (dot != std::string::npos && name.substr(dot + 1) == "pub")) {
    return std::unexpected(std::string("Choose an existing private key using its full path"));
  }
  auto head = support::files::read_head(private_key, kPrivateKeyHeadBytes);
  if (!head) return std::unexpected(head.error());
  if (!support::utf8::is_valid(*head)) {
    return std::unexpected(std::string("The selected file is not an OpenSSH private key"));
  }
  if (!has_private_key_header(*head)) return std::unexpected(std::string("Select a private key, not its .pub file"));

  const auto keygen = git_authentication::ssh_program("ssh-keygen");
  if (!keygen) return std::unexpected(std::string("OpenSSH ssh-keygen was not found"));
  auto command = process_environment::background_command(*keygen);
  command.arg("-y").arg("-P").arg("").arg("-f").arg(private_key.string());
  auto run = bounded_output(std::move(command), kDeriveDeadline);
  if (!run) return std::unexpected(run.error());

  const auto beside = public_key(private_key);
  if (run->status.success()) {
    auto derived = parse_public_key(support::utf8::decode_lossy(run->stdout_bytes));
    if (!derived) return std::unexpected(std::string("OpenSSH returned an unfamiliar public key"));
    if (!beside || *beside == *derived) return *derived;
    return std::unexpected(std::string("The .pub file beside the selected private key belongs to a different key."));
  }
  const auto stored = encrypted_openssh_public_key(private_key);
  if (!stored) {
    return std::unexpected(std::string(
        "Could not derive a public key from this private key. For a passphrase-protected key, use OpenSSH "
        "private key format and unlock it in your SSH agent."));
  }
  if (beside && *beside == *stored) return *stored;
  return std::unexpected(std::string("Keep the matching .pub file beside your passphrase-protected private key."));
}

bool has_public_key_fingerprint(std::string_view key_line, std::string_view fingerprint) {
  const auto space = key_line.find(' ');
  if (space == std::string_view::npos) return false;
  auto blob = support::base64::decode(key_line.substr(space + 1));
  if (!blob) return false;
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(blob->data()), blob->size(), digest);
  std::string encoded = support::base64::encode(std::string_view(reinterpret_cast<char*>(digest), sizeof digest));
  while (encoded.ends_with('=')) encoded.pop_back();
  return fingerprint == "SHA256:" + encoded;
}

}  // namespace quorvanta::onboarding
