#pragma once
// The transcript of an agent session as the agent panel polls it: a revision
// and the messages, with the session's sub-agents merged in, kept in a small
// cache that reads only what was appended since the last poll.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/json.hpp"
#include "support/poisonable_mutex.hpp"
#include "terminal/file_stamp.hpp"
#include "terminal/subagent_transcripts.hpp"
#include "terminal/transcript_message.hpp"

namespace quorvanta::terminal {

inline constexpr std::uint64_t kTranscriptReadWindow = 33'554'432;
inline constexpr std::uint64_t kTranscriptCacheBytes = 16'777'216;
inline constexpr std::size_t kTranscriptCacheEntries = 32;
inline constexpr std::chrono::seconds kTranscriptRereadThrottle{2};
inline constexpr std::uint8_t kSubagentRescanPolls = 5;
inline constexpr std::chrono::seconds kSubagentDirectoryScanInterval{30};

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

struct AgentTranscriptSnapshot {
  std::uint64_t revision = 0;
  std::vector<AgentTranscriptMessage> messages;
};
void to_json(Json& json, const AgentTranscriptSnapshot& snapshot);

// One cached transcript and how far its file has been read.
struct AgentTranscriptCacheSnapshot {
  std::filesystem::path path;
  std::vector<AgentTranscriptMessage> messages;
  std::chrono::steady_clock::time_point last_refresh;
  std::chrono::steady_clock::time_point last_directory_scan;
  FileStamp stamp;
  SubagentTranscripts subagents;
  std::uint64_t message_bytes = 0;
  std::uint64_t offset = 0;
  std::uint64_t line_index = 0;
  std::uint64_t revision = 0;
  std::uint8_t poll_count = 0;
};

// Keyed by "<agent>:<session id>".
using AgentTranscriptCache = std::unordered_map<std::string, AgentTranscriptCacheSnapshot>;

struct TranscriptRead {
  std::vector<AgentTranscriptMessage> messages;
  std::uint64_t offset = 0;
  std::uint64_t line_index = 0;
};

// The messages of the complete lines from `offset` on; a line cut by the
// offset is skipped. Nothing when the file cannot be read from there or holds
// more than the reading window after the offset.
std::optional<TranscriptRead> transcript_messages_from_offset(const std::filesystem::path& path,
                                                              std::string_view agent,
                                                              std::uint64_t offset,
                                                              std::uint64_t line_index);

// Reads the session's transcript whole (its last 32 MiB at most) and stores
// it in the cache unless it is too large or its file cannot be stamped.
AgentTranscriptSnapshot load_agent_session_messages(
    support::PoisonableMutex<AgentTranscriptCache>& cache, const MonotonicClock& clock,
    std::string_view agent, std::string_view session_id,
    std::optional<std::uint64_t> known_revision = std::nullopt);

// Answers one poll from the cache, reading the file again only as needed.
AgentTranscriptSnapshot poll_agent_session_messages(
    support::PoisonableMutex<AgentTranscriptCache>& cache, const MonotonicClock& clock,
    std::string_view agent, std::string_view session_id,
    std::optional<std::uint64_t> known_revision, bool force_subagent_scan);

}  // namespace quorvanta::terminal
