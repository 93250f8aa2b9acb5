#pragma once
// The earlier agent sessions offered for resuming: a searchable list of
// recent sessions with titles, and the session an agent program has just
// created in a directory.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"

namespace quorvanta::terminal {

inline constexpr std::size_t kDefaultRecentSessionLimit = 50;
inline constexpr std::size_t kMaxOwnedSessionIds = 256;
inline constexpr std::size_t kMaxSearchQueryBytes = 256;
inline constexpr std::uint64_t kSearchAgeLimitMillis = 604'800'000;
inline constexpr std::size_t kSummaryWholeFileBytes = 262'144;
inline constexpr std::size_t kSummaryPieceBytes = 131'072;
inline constexpr std::size_t kMaxLatestSessionFiles = 128;
inline constexpr std::size_t kMaxLatestCwdBytes = 4096;

struct AgentSessionSummary {
  std::string id;
  std::string title;
  std::string last_message;
  std::optional<std::string> origin;
  std::uint64_t updated_at = 0;
  bool owned = false;

  bool operator==(const AgentSessionSummary&) const = default;
};
void to_json(Json& json, const AgentSessionSummary& summary);

// The first 256 identifiers that follow the resume identifier rule.
std::set<std::string, std::less<>> owned_session_set(const std::vector<std::string>& ids);

// The text a listing reads: the whole file up to 256 KiB, else the whole
// lines of its first and last 128 KiB.
std::optional<std::string> read_agent_session_summary_file(const std::filesystem::path& path);

// The summary of one session file; with a (lowered) search text the whole
// file is read and must contain it. Nothing when unreadable or not matching.
std::optional<AgentSessionSummary> summarize_agent_session(
    const std::filesystem::path& path, std::string_view agent, std::string_view id,
    std::uint64_t updated_at, const std::set<std::string, std::less<>>& owned,
    const std::optional<std::string>& search);

struct RecentSessionsRequest {
  std::string agent;
  std::string cwd;
  std::vector<std::string> owned_session_ids;
  std::optional<std::string> search_query;
  bool repo_only = false;
  std::optional<std::uint64_t> limit;
};

// The recent sessions, newest first. Never fails.
std::vector<AgentSessionSummary> recent_agent_sessions(const RecentSessionsRequest& request);

// The listing part: the session files under `root`, newest first, summarized
// one by one until `limit` summaries are found.
std::vector<AgentSessionSummary> recent_agent_sessions_from_root(
    const std::filesystem::path& root, const RecentSessionsRequest& request,
    const std::set<std::string, std::less<>>& owned, const std::optional<std::string>& search,
    std::size_t limit);

// The identifier of the newest session created in `cwd` at or after
// `started_after` (milliseconds since the epoch). Never fails.
std::optional<std::string> latest_agent_session(std::string_view agent, std::string_view cwd,
                                                std::uint64_t started_after);

}  // namespace quorvanta::terminal
