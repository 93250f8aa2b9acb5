#pragma once
// Pieces the tool probes share: a pipe read to its end on a thread of its own,
// whose one result the probe waits for a bounded time, and the first line or
// characters of a program's output.

#include <chrono>
#include <expected>
#include <future>
#include <optional>
#include <string>
#include <string_view>

#include "support/unique_fd.hpp"
#include "support/utf8.hpp"

namespace quorvanta::tool_compatibility::detail {

using StreamResult = std::expected<std::string, std::string>;

// Reads the whole pipe (8,192 bytes at a time, no cap) on a detached thread
// and delivers the text, or the read error or "stream did not contain valid
// UTF-8". The thread ends when the pipe does.
std::future<StreamResult> read_whole_stream(support::UniqueFd pipe);

// The result if it arrives within `wait`; none otherwise.
std::optional<StreamResult> result_within(std::future<StreamResult>& result, std::chrono::milliseconds wait);

// The first line that is not blank, untrimmed.
std::optional<std::string_view> first_non_blank_line(std::string_view text);

using support::utf8::first_characters;

}  // namespace quorvanta::tool_compatibility::detail
