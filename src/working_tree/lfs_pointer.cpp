/*
 * Reads and writes the pointer format and computes the pointer that stands for a working-tree
 * file. parse_pointer accepts just the three-line form pointer_text writes, so a parsed pointer
 * written back gives the same text. cleaned_pointer hashes a file block by block and uses both: a
 * file that is already a pointer comes back unchanged, and other content is described by its
 * SHA-256 and size.
 */
#include "working_tree/lfs_pointer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "support/decimal.hpp"
#include "support/process.hpp"
#include "support/unique_fd.hpp"

namespace quorvanta::working_tree::lfs {
namespace {

constexpr std::string_view kVersionLine = "version https://git-lfs.github.com/spec/v1\n";
constexpr std::string_view kOidPrefix = "oid sha256:";
constexpr std::string_view kSizePrefix = "size ";
constexpr std::size_t kOidDigits = 64;

bool lower_hex(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The line after `prefix` at the start of `text`, which it leaves after the line.
std::optional<std::string_view> take_line(std::string_view& text, std::string_view prefix) {
  // text moves on once a whole line is taken; a failed match leaves it as it was.
  if (!text.starts_with(prefix)) return std::nullopt;
  const auto end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  const auto value = text.substr(prefix.size(), end - prefix.size());
  text.remove_prefix(end + 1);
  return value;
}

struct DigestDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Reads errno, so it has to be called before anything else can change it.
std::string system_error() { return support::system_error_text(errno); }

}  // namespace

std::optional<Pointer> parse_pointer(std::string_view text) {
  if (text.size() > kLargestPointer || !text.starts_with(kVersionLine)) return std::nullopt;
  text.remove_prefix(kVersionLine.size());
  const auto oid = take_line(text, kOidPrefix);
  if (!oid || oid->size() != kOidDigits || !lower_hex(*oid)) return std::nullopt;
  const auto size = take_line(text, kSizePrefix);
  // Nothing may follow the size line, so text has to be used up here.
  if (!size || !text.empty()) return std::nullopt;
  // Decimal digits only, as Git LFS writes them: no sign, no leading zero.
  if (size->empty() || (size->size() > 1 && size->front() == '0')) return std::nullopt;
  if (!std::ranges::all_of(*size, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  const auto number = support::decimal::parse_unsigned(*size);
  if (!number) return std::nullopt;
  return Pointer{std::string(*oid), *number};
}

std::string pointer_text(const Pointer& pointer) {
  return fmt::format("{}{}{}\n{}{}\n", kVersionLine, kOidPrefix, pointer.oid, kSizePrefix, pointer.size);
}

std::expected<std::string, std::string> cleaned_pointer(const std::filesystem::path& file) {
  // O_NOFOLLOW makes a symbolic link fail instead of hashing its target, and O_NONBLOCK keeps the
  // open from waiting on a FIFO that has no writer.
  support::UniqueFd descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!descriptor) return std::unexpected(system_error());
  struct stat status {};
  // Asked of the open descriptor, so the answer is about the file being read even if the path
  // changes meanwhile.
  if (::fstat(descriptor.get(), &status) != 0) return std::unexpected(system_error());
  if (!S_ISREG(status.st_mode)) return std::unexpected(std::string("not a regular file"));

  std::unique_ptr<EVP_MD_CTX, DigestDeleter> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    return std::unexpected(std::string("SHA-256 is unavailable"));
  }
  std::string head;  // the first bytes, kept in case the file is a pointer itself
  std::uint64_t size = 0;
  std::array<char, 64 * 1024> buffer{};
  while (true) {
    const auto read = ::read(descriptor.get(), buffer.data(), buffer.size());
    if (read < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error());
    }
    if (read == 0) break;
    const auto bytes = static_cast<std::size_t>(read);
    // head takes at most one byte more than a pointer may have. While size is within the limit,
    // head holds everything read so far, so the subtraction cannot wrap.
    if (size <= kLargestPointer) head.append(buffer.data(), std::min(bytes, kLargestPointer + 1 - head.size()));
    size += bytes;
    EVP_DigestUpdate(context.get(), buffer.data(), bytes);
  }
  // Hashing such a file would give a pointer to a pointer.
  if (size <= kLargestPointer && parse_pointer(head)) return head;
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
    return std::unexpected(std::string("SHA-256 is unavailable"));
  }
  std::string oid;
  // Two digits per byte, so 10 becomes "0a" and 32 bytes give the 64 digits parse_pointer expects.
  for (unsigned int at = 0; at < length; ++at) oid += fmt::format("{:02x}", digest[at]);
  return pointer_text({std::move(oid), size});
}

}  // namespace quorvanta::working_tree::lfs
