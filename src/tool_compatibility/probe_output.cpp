/*
 * Collects a program's output on a detached thread and passes it on through a future, so a caller
 * can give up waiting while the read goes on, and picks out the first line with content.
 */
#include "tool_compatibility/probe_output.hpp"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <thread>

#include "support/process.hpp"
#include "support/text_lines.hpp"
#include "support/utf8.hpp"

namespace quorvanta::tool_compatibility::detail {

std::future<StreamResult> read_whole_stream(support::UniqueFd pipe) {
  auto promise = std::make_shared<std::promise<StreamResult>>();
  auto result = promise->get_future();
  std::thread([pipe = std::move(pipe), promise]() mutable {
    std::string text;
    char buffer[8192];
    for (;;) {
      const ssize_t count = ::read(pipe.get(), buffer, sizeof buffer);
      if (count < 0) {
        // A signal interrupted the read before any data arrived, so it is tried again.
        if (errno == EINTR) continue;
        promise->set_value(std::unexpected(support::system_error_text(errno)));
        return;
      }
      if (count == 0) break;
      text.append(buffer, static_cast<std::size_t>(count));
    }
    // Checked once at the end, because a character of several bytes may be split between two
    // reads.
    if (!support::utf8::is_valid(text)) {
      promise->set_value(std::unexpected(std::string("stream did not contain valid UTF-8")));
    } else {
      promise->set_value(std::move(text));
    }
  }).detach();
  return result;
}

// get() empties the future, so later calls return nothing; after a timeout the caller may ask
// again.
std::optional<StreamResult> result_within(std::future<StreamResult>& result, std::chrono::milliseconds wait) {
  if (!result.valid() || result.wait_for(wait) != std::future_status::ready) return std::nullopt;
  return result.get();
}

std::optional<std::string_view> first_non_blank_line(std::string_view text) {
  for (const auto line : support::split_lines(text)) {
    if (!support::utf8::trim(line).empty()) return line;
  }
  return std::nullopt;
}


}  // namespace quorvanta::tool_compatibility::detail
