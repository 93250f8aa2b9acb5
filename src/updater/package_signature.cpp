/*
 * Checks Ed25519 signatures and computes SHA-256 digests over a package file mapped into memory.
 * The two functions that take a path open it through `MappedFile`, put "it cannot be read: "
 * before a failure, and hand the mapped bytes to OpenSSL. `verify_package_signature` leaves the
 * cryptography to `verify_signature`, which also serves bytes already in memory, such as a release
 * record. Key and signature are decoded and measured before OpenSSL sees them, so each bad input
 * gets its own sentence.
 */
#include "updater/package_signature.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "support/base64.hpp"
#include "support/process.hpp"
#include "support/unique_fd.hpp"

namespace quorvanta::updater {
namespace {

constexpr std::size_t kSignatureBytes = 64;
constexpr std::size_t kPublicKeyBytes = 32;

// The file's bytes, mapped read-only for as long as the object lives.
class MappedFile {
 public:
  static std::expected<MappedFile, std::string> open(const std::filesystem::path& path) {
    // O_NOFOLLOW makes the open fail when the last component of the path is a symbolic link.
    support::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return std::unexpected(support::system_error_text(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(support::system_error_text(errno));
    // mmap refuses a length of zero, so an empty file is turned away here with a clear message
    // instead of a bare system error.
    if (!S_ISREG(info.st_mode) || info.st_size == 0) {
      return std::unexpected(std::string("it is not a non-empty file"));
    }
    void* bytes = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE,
                         fd.get(), 0);
    if (bytes == MAP_FAILED) return std::unexpected(support::system_error_text(errno));
    // The mapping stays valid after the descriptor is closed, so the object keeps just the address
    // and the length.
    return MappedFile(bytes, static_cast<std::size_t>(info.st_size));
  }
  // Taking the pointer leaves null in the source, whose destructor then skips munmap. Otherwise
  // the same range would be unmapped twice when `open` moves its result into the `expected`.
  MappedFile(MappedFile&& other) noexcept
      : bytes_(std::exchange(other.bytes_, nullptr)), size_(other.size_) {}
  MappedFile& operator=(MappedFile&&) = delete;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() {
    if (bytes_ != nullptr) ::munmap(bytes_, size_);
  }
  [[nodiscard]] const unsigned char* data() const { return static_cast<const unsigned char*>(bytes_); }
  [[nodiscard]] std::size_t size() const { return size_; }

 private:
  MappedFile(void* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  void* bytes_;
  std::size_t size_;
};

}  // namespace

std::expected<void, std::string> verify_signature(std::span<const unsigned char> bytes,
                                                  std::string_view signature, std::string_view public_key) {
  auto key_bytes = support::base64::decode(public_key);
  if (!key_bytes || key_bytes->size() != kPublicKeyBytes) {
    return std::unexpected(std::string("the configured update signing key is not a 32-byte Ed25519 key"));
  }
  auto signature_bytes = support::base64::decode(signature);
  if (!signature_bytes || signature_bytes->size() != kSignatureBytes) {
    return std::unexpected(std::string("its signature is not a 64-byte Ed25519 signature"));
  }
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                  reinterpret_cast<const unsigned char*>(key_bytes->data()),
                                  key_bytes->size()),
      EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Ed25519 hashes the message itself, so the digest type passed to the init call has to be null.
  if (!key || !context ||
      EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return std::unexpected(std::string("the update signing key cannot be used"));
  }
  // Ed25519 works in this one-shot call, not in piecewise updates, so the whole message must be
  // addressable at once. The result is 1 for a match and 0 or a negative number otherwise;
  // comparing with 1 turns errors into refusals too.
  const int verified = EVP_DigestVerify(
      context.get(), reinterpret_cast<const unsigned char*>(signature_bytes->data()),
      signature_bytes->size(), bytes.data(), bytes.size());
  if (verified != 1) {
    return std::unexpected(std::string("its signature does not match the configured key"));
  }
  return {};
}

std::expected<std::string, std::string> package_sha256(const std::filesystem::path& package) {
  auto file = MappedFile::open(package);
  if (!file) return std::unexpected("it cannot be read: " + file.error());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(file->data(), file->size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    return std::unexpected(std::string("its SHA-256 cannot be computed"));
  }
  std::string hex;
  hex.reserve(length * 2);
  // Two digits per byte keep leading zeros: byte 10 gives "0a", not "a". The 32 bytes therefore
  // give 64 digits, the form `parse_release_record` demands and the updater compares as text.
  for (unsigned int index = 0; index < length; ++index) hex += fmt::format("{:02x}", digest[index]);
  return hex;
}

std::expected<void, std::string> verify_package_signature(const std::filesystem::path& package,
                                                          std::string_view signature,
                                                          std::string_view public_key) {
  auto file = MappedFile::open(package);
  if (!file) return std::unexpected("it cannot be read: " + file.error());
  // The span borrows the mapping, so `file` has to live until the check returns.
  return verify_signature({file->data(), file->size()}, signature, public_key);
}

}  // namespace quorvanta::updater
