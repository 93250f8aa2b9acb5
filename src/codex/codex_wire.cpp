/*
 * Sends messages through one shared, locked descriptor and splits the app-server's output into
 * lines. A sender holds the lock from the JSON text through its line feed, so messages from
 * different threads cannot mix. On the reading side, a failed read is sorted into one of two
 * endings once it has returned.
 */
#include "codex/codex_wire.hpp"

#include <fmt/format.h>

#include <string_view>

#include "support/files.hpp"
#include "support/process.hpp"

namespace quorvanta::codex {
CodexWriter share_writer(support::UniqueFd input) {
  return std::make_shared<support::PoisonableMutex<support::UniqueFd>>(std::in_place,
                                                                       std::move(input));
}

std::expected<void, std::string> send_json(const CodexWriter& writer, const Json& message) {
  auto fd = writer->lock();
  if (fd.was_poisoned()) return std::unexpected(std::string("Codex writer lock poisoned"));
  if (auto written = support::files::write_descriptor(
          fd->get(), support::json::to_sorted_compact_text(message));
      !written) {
    return std::unexpected(fmt::format("failed to encode Codex request: {}",
                                       support::system_error_text(written.error())));
  }
  if (auto written = support::files::write_descriptor(fd->get(), "\n"); !written) {
    return std::unexpected(fmt::format("failed to write Codex request: {}",
                                       support::system_error_text(written.error())));
  }
  return {};
}

std::expected<std::string, CodexOutput::End> CodexOutput::next_line() {
  auto line = support::read_line(reader_);
  if (line) return std::move(*line);
  // The clock is read after the failure, so a stream that ends once the deadline has gone by also
  // counts as Deadline. A stop signal before that time counts as Stream.
  if (deadline_ && std::chrono::steady_clock::now() >= *deadline_) {
    deadline_passed_ = true;
    return std::unexpected(End::Deadline);
  }
  return std::unexpected(End::Stream);
}

}  // namespace quorvanta::codex
