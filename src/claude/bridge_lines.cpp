// The bridge's line protocol: bounded reads, the credential check and writes.

#include <openssl/crypto.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "claude/permission_bridge.hpp"
#include "support/process.hpp"
#include "support/utf8.hpp"

namespace quorvanta::claude {

std::optional<std::string> read_bounded_line(support::BufferedReader& reader, std::size_t limit) {
  std::string line;
  for (;;) {
    if (reader.buffered().empty() && !reader.fill()) return std::nullopt;
    const std::string_view buffered = reader.buffered();
    const std::size_t feed = buffered.find('\n');
    const std::size_t chunk = feed == std::string_view::npos ? buffered.size() : feed + 1;
    if (line.size() + chunk > limit) return std::nullopt;
    line.append(buffered.substr(0, chunk));
    reader.consume(chunk);
    if (line.back() == '\n') {
      if (!support::utf8::is_valid(line)) return std::nullopt;
      return line;
    }
  }
}

bool permission_bridge_authenticates(std::string_view line, std::string_view token) {
  const Json message = Json::parse(line, nullptr, false);
  if (!message.is_object()) return false;
  const auto type = message.find("type");
  const auto presented = message.find("token");
  if (type == message.end() || *type != "authenticate") return false;
  if (presented == message.end() || !presented->is_string()) return false;
  const auto& text = presented->get_ref<const std::string&>();
  // Compared in constant time: how far a guess matched must not show.
  return text.size() == token.size() &&
         CRYPTO_memcmp(text.data(), token.data(), token.size()) == 0;
}

namespace {

// Writes all bytes; a socket never raises SIGPIPE. Returns how many bytes
// went out and the error that stopped it, if any.
std::pair<std::size_t, int> write_all(int fd, std::string_view bytes) {
  std::size_t written = 0;
  bool socket = true;
  while (written < bytes.size()) {
    const char* start = bytes.data() + written;
    const std::size_t left = bytes.size() - written;
    ssize_t sent = socket ? ::send(fd, start, left, MSG_NOSIGNAL) : ::write(fd, start, left);
    if (sent < 0 && socket && errno == ENOTSOCK) {
      socket = false;
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) return {written, errno};
    written += static_cast<std::size_t>(sent);
  }
  return {written, 0};
}

}  // namespace

std::expected<void, std::string> write_json_line(int fd, const Json& value) {
  std::string line = support::json::to_sorted_compact_text(value);
  const std::size_t text_size = line.size();
  line.push_back('\n');
  const auto [written, error] = write_all(fd, line);
  if (error == 0) return {};
  const auto reason = support::system_error_text(error);
  if (written < text_size) {
    return std::unexpected(fmt::format("failed to encode Claude permission response: {}", reason));
  }
  return std::unexpected(fmt::format("failed to send Claude permission response: {}", reason));
}

}  // namespace quorvanta::claude
