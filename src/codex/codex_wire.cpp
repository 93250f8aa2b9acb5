#include "codex/codex_wire.hpp"

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include <fmt/format.h>

#include "support/process.hpp"

namespace quorvanta::codex {
namespace {

// Writes every byte; the error number of a failed write, or 0.
int write_whole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

CodexWriter share_writer(support::UniqueFd input) {
  return std::make_shared<support::PoisonableMutex<support::UniqueFd>>(std::in_place,
                                                                       std::move(input));
}

std::expected<void, std::string> send_json(const CodexWriter& writer, const Json& message) {
  auto fd = writer->lock();
  if (fd.was_poisoned()) return std::unexpected(std::string("Codex writer lock poisoned"));
  if (const int error = write_whole(fd->get(), support::json::to_sorted_compact_text(message))) {
    return std::unexpected(
        fmt::format("failed to encode Codex request: {}", support::system_error_text(error)));
  }
  if (const int error = write_whole(fd->get(), "\n")) {
    return std::unexpected(
        fmt::format("failed to write Codex request: {}", support::system_error_text(error)));
  }
  return {};
}

std::expected<std::string, CodexOutput::End> CodexOutput::next_line() {
  auto line = claude::read_line(reader_);
  if (line) return std::move(*line);
  if (deadline_ && std::chrono::steady_clock::now() >= *deadline_) {
    deadline_passed_ = true;
    return std::unexpected(End::Deadline);
  }
  return std::unexpected(End::Stream);
}

}  // namespace quorvanta::codex
