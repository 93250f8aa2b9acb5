#pragma once
// The two ends of a Codex app-server's line protocol: our messages to its
// standard input, one compact JSON object with sorted keys and a line feed
// each, and its standard output read line by line.

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "support/buffered_reader.hpp"
#include "support/json.hpp"
#include "support/poisonable_mutex.hpp"
#include "support/unique_fd.hpp"

namespace quorvanta::codex {

// The app-server's standard input, shared by the handshake, the commands
// and whoever stops the session; the lock keeps each message one line.
using CodexWriter = std::shared_ptr<support::PoisonableMutex<support::UniqueFd>>;

CodexWriter share_writer(support::UniqueFd input);

// Errors: "Codex writer lock poisoned", "failed to encode Codex request: ..."
// (the message could not be written whole), "failed to write Codex request:
// ..." (its line feed could not).
std::expected<void, std::string> send_json(const CodexWriter& writer, const Json& message);

// The app-server's standard output with whatever was read ahead of the
// current line: the handshake reads it first, then the session's reader thread.
class CodexOutput {
 public:
  explicit CodexOutput(support::UniqueFd output) : fd_(std::move(output)), reader_(fd_.get()) {}

  // The next read, and every one after it, gives up at this time.
  void set_deadline(std::optional<std::chrono::steady_clock::time_point> deadline) {
    deadline_ = deadline;
    reader_.set_deadline(deadline);
  }
  // Reads give up as soon as this descriptor turns readable.
  void set_stop_signal(int fd) { reader_.set_stop_signal(fd); }

  enum class End { Stream, Deadline };
  // The next line without its line feed; the last one may lack it. The end
  // tells whether the output ended (or failed) or the deadline passed first.
  std::expected<std::string, End> next_line();
  // True once a read gave up at the deadline.
  [[nodiscard]] bool deadline_passed() const { return deadline_passed_; }

 private:
  support::UniqueFd fd_;
  support::BufferedReader reader_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  bool deadline_passed_ = false;
};

}  // namespace quorvanta::codex
