#include "terminal/agent_session_list.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "support/clock.hpp"
#include "support/utf8.hpp"
#include "terminal/agent_session_files.hpp"
#include "terminal/codex_subagent_session.hpp"
#include "terminal/file_times.hpp"
#include "terminal/line_reader.hpp"
#include "terminal/record_keys.hpp"
#include "terminal/session_titles.hpp"

namespace quorvanta::terminal {
namespace {

namespace fs = std::filesystem;
namespace utf8 = support::utf8;

using OwnedSet = std::set<std::string, std::less<>>;

// The first working directory key present: cwd, else payload.cwd, else
// message.cwd; it counts when it is an absolute path.
std::optional<std::string> record_origin(const Record& record) {
  const Record* value = find_key(record, {"cwd"});
  if (value == nullptr) value = find_key(record, {"payload", "cwd"});
  if (value == nullptr) value = find_key(record, {"message", "cwd"});
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const auto& text = value->get_ref<const std::string&>();
  if (!fs::path(text).is_absolute()) return std::nullopt;
  return text;
}

// The content of a user message of the agent, or nothing for other records.
const Record* user_message_content(const Record& record, std::string_view agent) {
  if (agent == "claude") {
    if (!string_equals(record, {"type"}, "user") ||
        string_equals(record, {"origin", "kind"}, "peer") ||
        is_true(record, {"isCompactSummary"})) {
      return nullptr;
    }
    return find_key(record, {"message", "content"});
  }
  if (agent == "codex") {
    if (!string_equals(record, {"type"}, "response_item") ||
        !string_equals(record, {"payload", "type"}, "message") ||
        !string_equals(record, {"payload", "role"}, "user")) {
      return nullptr;
    }
    return find_key(record, {"payload", "content"});
  }
  return nullptr;
}

// Reads `length` bytes at `offset`.
std::optional<std::string> read_piece(LineReader& reader, std::uint64_t offset, std::size_t length) {
  std::string piece;
  if (!reader.seek(offset) || !reader.read_exact(length, piece)) return std::nullopt;
  return piece;
}

bool parent_is_memory_observer(const fs::path& file) {
  const auto name = file.parent_path().filename().native();
  return utf8::is_valid(name) && name.find("claude-mem-observer-sessions") != std::string::npos;
}

bool left_out_of_listing(const fs::path& file, std::string_view agent) {
  if (agent == "claude") return parent_is_memory_observer(file);
  if (agent == "codex") return is_codex_subagent_session(file);
  return false;
}

std::optional<std::string> listing_id(const fs::path& file, std::string_view agent) {
  auto id = agent_session_file_id(file, agent);
  if (!id || !is_resume_session_id(*id)) return std::nullopt;
  return id;
}

std::optional<std::uint64_t> search_cutoff() {
  const auto now = support::clock::unix_millis_now();
  if (now < kSearchAgeLimitMillis) return std::nullopt;
  return now - kSearchAgeLimitMillis;
}

bool origin_matches(const AgentSessionSummary& summary, std::string_view cwd) {
  return summary.origin && *summary.origin == cwd;
}

}  // namespace

void to_json(Json& json, const AgentSessionSummary& summary) {
  json = Json::object();
  json["id"] = summary.id;
  json["title"] = summary.title;
  json["lastMessage"] = summary.last_message;
  json["origin"] = summary.origin ? Json(*summary.origin) : Json(nullptr);
  json["updatedAt"] = summary.updated_at;
  json["owned"] = summary.owned;
}

OwnedSet owned_session_set(const std::vector<std::string>& ids) {
  OwnedSet owned;
  std::size_t counted = 0;
  for (const auto& id : ids) {
    if (counted == kMaxOwnedSessionIds) break;
    if (!is_resume_session_id(id)) continue;
    owned.insert(id);
    ++counted;
  }
  return owned;
}

std::optional<std::string> read_agent_session_summary_file(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(status.st_size);
  auto reader = LineReader::open(path);
  if (!reader) return std::nullopt;
  if (size <= kSummaryWholeFileBytes) {
    auto text = reader->read_to_end(kSummaryWholeFileBytes);
    if (!text || !utf8::is_valid(*text)) return std::nullopt;
    return text;
  }
  auto head = read_piece(*reader, 0, kSummaryPieceBytes);
  auto tail = read_piece(*reader, size - kSummaryPieceBytes, kSummaryPieceBytes);
  if (!head || !tail) return std::nullopt;
  if (const auto last_feed = head->rfind('\n'); last_feed != std::string::npos) {
    head->resize(last_feed + 1);
  }
  const auto first_feed = tail->find('\n');
  std::string text = std::move(*head);
  if (first_feed != std::string::npos) text.append(*tail, first_feed + 1);
  text = utf8::decode_lossy(text);
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<AgentSessionSummary> summarize_agent_session(const fs::path& path,
                                                           std::string_view agent,
                                                           std::string_view id,
                                                           std::uint64_t updated_at,
                                                           const OwnedSet& owned,
                                                           const std::optional<std::string>& search) {
  std::optional<std::string> text;
  if (search) {
    text = read_agent_session_file(path);
    if (!text || utf8::to_lower(*text).find(*search) == std::string::npos) return std::nullopt;
  } else {
    text = read_agent_session_summary_file(path);
    if (!text) return std::nullopt;
  }

  AgentSessionSummary summary{std::string(id), {}, {}, std::nullopt, updated_at,
                              owned.contains(id)};
  std::optional<std::string> first_title;
  std::optional<std::string> last_title;
  const std::string_view all(*text);
  for (std::size_t start = 0; start <= all.size();) {
    auto end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    const auto line = all.substr(start, end - start);
    start = end + 1;
    const auto record = parse_record(line);
    if (!record) continue;
    if (!summary.origin) summary.origin = record_origin(*record);
    const Record* content = user_message_content(*record, agent);
    if (content == nullptr) continue;
    if (auto title = session_title_from_value(*content, agent)) {
      if (!first_title) first_title = *title;
      last_title = std::move(title);
    }
  }
  summary.title = first_title ? *first_title : summary.id;
  summary.last_message = last_title ? *last_title : summary.title;
  return summary;
}

std::vector<AgentSessionSummary> recent_agent_sessions(const RecentSessionsRequest& request) {
  const auto root = agent_session_root(request.agent);
  if (!root) return {};
  const auto owned = owned_session_set(request.owned_session_ids);

  std::optional<std::string> search;
  if (request.search_query) {
    const auto trimmed = utf8::trim(*request.search_query);
    if (trimmed.size() > kMaxSearchQueryBytes) return {};
    if (!trimmed.empty()) search = utf8::to_lower(trimmed);
  }

  if (search && is_agent_session_id(*search)) {
    const auto path = find_agent_session_path_at_depth(*root, request.agent, *search, 0);
    if (!path) return {};
    const auto modified = modified_millis(*path);
    if (!modified) return {};
    auto summary =
        summarize_agent_session(*path, request.agent, *search, *modified, owned, std::nullopt);
    if (!summary || (request.repo_only && !origin_matches(*summary, request.cwd))) return {};
    return {std::move(*summary)};
  }

  std::size_t limit = request.limit.value_or(kDefaultRecentSessionLimit);
  limit = std::clamp<std::size_t>(limit, 1, kMaxAgentSessionFiles);
  return recent_agent_sessions_from_root(*root, request, owned, search, limit);
}

std::vector<AgentSessionSummary> recent_agent_sessions_from_root(
    const fs::path& root, const RecentSessionsRequest& request, const OwnedSet& owned,
    const std::optional<std::string>& search, std::size_t limit) {
  std::vector<fs::path> files;
  collect_agent_session_files_at_depth(root, files, 0);

  std::vector<std::pair<fs::path, std::uint64_t>> dated;
  dated.reserve(files.size());
  for (auto& file : files) {
    if (left_out_of_listing(file, request.agent)) continue;
    if (const auto modified = modified_millis(file)) dated.emplace_back(std::move(file), *modified);
  }
  std::ranges::stable_sort(dated, std::greater<>{}, &std::pair<fs::path, std::uint64_t>::second);
  if (search) {
    const auto cutoff = search_cutoff();
    std::erase_if(dated, [&](const auto& item) { return !cutoff || item.second < *cutoff; });
  }
  if (dated.size() > kMaxAgentSessionFiles) dated.resize(kMaxAgentSessionFiles);

  std::vector<AgentSessionSummary> summaries;
  for (const auto& [file, modified] : dated) {
    if (summaries.size() >= limit) break;
    const auto id = listing_id(file, request.agent);
    if (!id) continue;
    auto summary = summarize_agent_session(file, request.agent, *id, modified, owned, search);
    if (!summary || (request.repo_only && !origin_matches(*summary, request.cwd))) continue;
    summaries.push_back(std::move(*summary));
  }
  return summaries;
}

}  // namespace quorvanta::terminal
