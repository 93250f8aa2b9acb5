#include "claude/permission_token.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "support/process.hpp"
#include "support/unique_fd.hpp"

namespace quorvanta::claude {
namespace {

using Bytes = std::array<unsigned char, kPermissionTokenBytes>;

std::string failure(int error_number) {
  return fmt::format("failed to secure Claude permission bridge: {}",
                     support::system_error_text(error_number));
}

// Reads the random device when the kernel has no getrandom call.
std::expected<void, std::string> fill_from_device(std::span<unsigned char> bytes) {
  support::UniqueFd device(::open("/dev/urandom", O_RDONLY | O_CLOEXEC));
  if (!device) return std::unexpected(failure(errno));
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(device.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(failure(errno));
    if (got == 0) return std::unexpected(failure(EIO));
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

std::expected<void, std::string> fill_random(std::span<unsigned char> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == ENOSYS) return fill_from_device(bytes.subspan(filled));
    if (got < 0) return std::unexpected(failure(errno));
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace

std::string permission_token_text(std::span<const unsigned char> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const unsigned char byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0f]);
  }
  return text;
}

std::expected<std::string, std::string> random_permission_token() {
  Bytes bytes{};
  if (auto filled = fill_random(bytes); !filled) return std::unexpected(filled.error());
  return permission_token_text(bytes);
}

}  // namespace quorvanta::claude
