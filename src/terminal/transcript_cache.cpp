/*
 * Answers polls for an agent session's messages from a mutex-guarded map and goes back to the
 * files when the session file's stamp changed or a sub-agent rescan is due. A poll chooses its way
 * under the lock and releases it; the chosen read works on the files unlocked, then locks again to
 * store its result. Since the entry may have moved on in between, both partial reads compare it
 * with the position they started from and give up on a mismatch. Giving up, or finding no entry,
 * leads to a full load. An entry's revision rises when its message list changes, which lets a poll
 * answer without messages.
 */
#include "terminal/transcript_cache.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include "support/utf8.hpp"
#include "terminal/agent_session_files.hpp"
#include "terminal/line_reader.hpp"
#include "terminal/record_keys.hpp"
#include "terminal/transcript_records.hpp"

namespace quorvanta::terminal {
namespace {

namespace fs = std::filesystem;
using Cache = support::PoisonableMutex<AgentTranscriptCache>;
using TimePoint = std::chrono::steady_clock::time_point;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Compares with kMax - b because a + b could wrap before it is tested. With a = kMax and b = 1 the
// test is kMax > kMax - 1, so the result stays at kMax.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }

std::string cache_key(std::string_view agent, std::string_view session_id) {
  std::string key(agent);
  key += ':';
  key += session_id;
  return key;
}

// An equal revision means the caller already holds this list, so the messages are left out. An
// unset known revision equals no number and gets the whole list. The caller must therefore read an
// empty list under its own revision as "unchanged", not as "no messages".
AgentTranscriptSnapshot answer_from(const AgentTranscriptCacheSnapshot& entry,
                                    std::optional<std::uint64_t> known_revision) {
  if (known_revision == entry.revision) return {entry.revision, {}};
  return {entry.revision, entry.messages};
}

// Appends one transcript after the other, so the result is not in time order; both callers sort
// the list afterwards.
void append_subagent_messages(std::vector<AgentTranscriptMessage>& messages,
                              const SubagentTranscripts& subagents) {
  for (const auto& [path, transcript] : subagents) {
    messages.insert(messages.end(), transcript.messages.begin(), transcript.messages.end());
  }
}

// Takes the new list into the entry; the entry leaves the cache when it grew too large.
AgentTranscriptSnapshot store_changed_list(AgentTranscriptCache& cache,
                                           AgentTranscriptCache::iterator entry,
                                           std::vector<AgentTranscriptMessage> messages) {
  auto& cached = entry->second;
  cached.messages = std::move(messages);
  cached.message_bytes = agent_transcript_message_bytes(cached.messages);
  // Raised without comparing the lists, so callers come here only when the new list differs from
  // the old one.
  cached.revision = saturating_add(cached.revision, 1);
  // Copied before the erase below, which destroys the entry that `cached` refers to.
  AgentTranscriptSnapshot snapshot{cached.revision, cached.messages};
  if (cached.message_bytes > kTranscriptCacheBytes) cache.erase(entry);
  return snapshot;
}

// Empties the cache when the new list would take it past its limits; there is
// no partial eviction.
void make_room(AgentTranscriptCache& cache, const std::string& key, std::uint64_t bytes) {
  std::uint64_t total = bytes;
  for (const auto& [other_key, entry] : cache) {
    // The old size under the same key is left out because the new list will replace it.
    if (other_key != key) total = saturating_add(total, entry.message_bytes);
  }
  const bool fits = total <= kTranscriptCacheBytes;
  // Below the entry limit the byte total alone decides. At the limit the cache survives only when
  // the list fits and its key is already there: with 32 entries, a known key that fits replaces
  // its entry, while a new key clears the map.
  if (cache.size() < kTranscriptCacheEntries ? !fits : !(fits && cache.contains(key))) {
    cache.clear();
  }
}

// Where a read started, to tell afterwards whether the entry moved on meanwhile.
struct ReadStart {
  fs::path path;
  std::uint64_t offset = 0;
  std::uint64_t line_index = 0;

  // False when a full load or an incremental read has moved the position since the lock was
  // released. The caller then drops what it read instead of adding the same lines twice.
  bool matches(const AgentTranscriptCacheSnapshot& entry) const {
    return entry.path == path && entry.offset == offset && entry.line_index == line_index;
  }
};

std::optional<AgentTranscriptSnapshot> incremental_read(Cache& cache, const MonotonicClock& clock,
                                                        const std::string& key,
                                                        std::string_view agent,
                                                        const ReadStart& start,
                                                        std::optional<std::uint64_t> known) {
  // Runs without the lock, so slow file access does not hold up other polls. The result counts
  // only if the entry still matches below.
  auto read = transcript_messages_from_offset(start.path, agent, start.offset, start.line_index);
  if (!read) return std::nullopt;
  const auto stamp = agent_transcript_file_stamp(start.path);

  auto guard = cache.lock();
  if (guard.was_poisoned()) return std::nullopt;
  const auto entry = guard->find(key);
  if (entry == guard->end() || !start.matches(entry->second)) return std::nullopt;
  auto& cached = entry->second;
  // No complete line yet: try again at the next poll.
  if (read->offset == start.offset) return answer_from(cached, known);
  // Stamp and position change only once the offset has moved. A half-written line leaves the old
  // stamp in place, so the next poll still sees the file as changed.
  if (stamp) cached.stamp = *stamp;
  cached.offset = read->offset;
  cached.line_index = read->line_index;
  cached.poll_count = 0;
  cached.last_refresh = clock();
  // Lines that gave no message advance the position but leave the revision alone.
  if (read->messages.empty()) return answer_from(cached, known);
  auto messages = cached.messages;
  messages.insert(messages.end(), std::make_move_iterator(read->messages.begin()),
                  std::make_move_iterator(read->messages.end()));
  // The cached list already holds sub-agent messages, some of which may be later than the new
  // lines, so appending alone would not keep the time order.
  sort_transcript(messages);
  return store_changed_list(*guard, entry, std::move(messages));
}

// Refreshes the sub-agents alone and leaves offset, line index and stamp as they are, so growth of
// the main file is still noticed by a later poll. `subagents` is the caller's own copy, which can
// be changed here without holding the lock.
std::optional<AgentTranscriptSnapshot> subagent_rescan(Cache& cache, const MonotonicClock& clock,
                                                       const std::string& key,
                                                       std::string_view agent,
                                                       std::string_view session_id,
                                                       const ReadStart& start,
                                                       SubagentTranscripts subagents,
                                                       bool scan_directory,
                                                       std::optional<std::uint64_t> known) {
  const auto root = agent_session_root(agent);
  if (!root) return std::nullopt;
  if (agent == "codex") {
    refresh_codex_subagent_transcripts(subagents, *root, session_id, scan_directory);
  } else {
    refresh_agent_subagent_transcripts(subagents, start.path, session_id, scan_directory);
  }

  auto guard = cache.lock();
  if (guard.was_poisoned()) return std::nullopt;
  const auto entry = guard->find(key);
  if (entry == guard->end() || !start.matches(entry->second)) return std::nullopt;
  auto& cached = entry->second;
  std::vector<AgentTranscriptMessage> merged;
  for (const auto& message : cached.messages) {
    // Earlier sub-agent messages are known by their id prefix and dropped, so the refreshed ones
    // take their place rather than appear twice.
    if (!message.id.starts_with("subagent-")) merged.push_back(message);
  }
  append_subagent_messages(merged, subagents);
  sort_transcript(merged);
  cached.subagents = std::move(subagents);
  cached.poll_count = 0;
  cached.last_refresh = clock();
  // A rescan that skipped the directory must not restart the scan interval, or the next directory
  // scan would be put off again and again.
  if (scan_directory) cached.last_directory_scan = cached.last_refresh;
  if (merged == cached.messages) return answer_from(cached, known);
  return store_changed_list(*guard, entry, std::move(merged));
}

}  // namespace

void to_json(Json& json, const AgentTranscriptSnapshot& snapshot) {
  json = Json::object();
  json["revision"] = snapshot.revision;
  json["messages"] = snapshot.messages;
}

std::optional<TranscriptRead> transcript_messages_from_offset(const fs::path& path,
                                                              std::string_view agent,
                                                              std::uint64_t offset,
                                                              std::uint64_t line_index) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const auto length = static_cast<std::uint64_t>(status.st_size);
  // A file shorter than the offset was cut or replaced, so the position no longer fits. This test
  // must come first: the lengths are unsigned, and the subtraction would wrap.
  if (length < offset || length - offset > kTranscriptReadWindow) return std::nullopt;
  auto reader = LineReader::open(path);
  if (!reader) return std::nullopt;

  if (offset != 0) {
    char before = 0;
    // The byte before the offset tells whether a line starts there: for offset 10, a newline at
    // byte 9 means that nothing has to be skipped.
    if (::pread(reader->fd(), &before, 1, static_cast<off_t>(offset - 1)) != 1) return std::nullopt;
    if (!reader->seek(offset)) return std::nullopt;
    if (before != '\n') {
      // The offset lies inside a line: skip the rest of it.
      const auto partial = reader->next(kTranscriptReadWindow);
      if (partial.status != LineReader::Status::Line || !support::utf8::is_valid(partial.text)) {
        return std::nullopt;
      }
      // The skipped rest moves the offset but not the line index, so the first whole line still
      // gets the index passed in.
      offset += partial.text.size();
    }
  }

  TranscriptRead read{{}, offset, line_index};
  for (;;) {
    const auto line = reader->next(kTranscriptReadWindow);
    if (line.status == LineReader::Status::Failed) return std::nullopt;
    if (line.status != LineReader::Status::Line) break;
    if (!support::utf8::is_valid(line.text)) return std::nullopt;
    if (const auto record = parse_record(line.text)) {
      if (auto message = transcript_message_from_value(*record, agent, read.line_index)) {
        read.messages.push_back(std::move(*message));
      }
    }
    // Lines without a message count too; otherwise the next read would start on them again and ids
    // built from the line index would shift.
    read.offset = saturating_add(read.offset, line.text.size());
    read.line_index = saturating_add(read.line_index, 1);
  }
  return read;
}

AgentTranscriptSnapshot load_agent_session_messages(Cache& cache, const MonotonicClock& clock,
                                                    std::string_view agent,
                                                    std::string_view session_id,
                                                    std::optional<std::uint64_t> known_revision) {
  if (!is_resume_session_id(session_id)) return {};
  const auto root = agent_session_root(agent);
  if (!root) return {};
  const auto path = find_agent_session_path_at_depth(*root, agent, session_id, 0);
  if (!path) return {};
  struct stat status {};
  if (::stat(path->c_str(), &status) != 0) return {};
  const auto length = static_cast<std::uint64_t>(status.st_size);
  // A file of 40,000,000 bytes is read from 6,445,568 on, and one of exactly the window size from
  // 0.
  const std::uint64_t start = length >= kTranscriptReadWindow ? length - kTranscriptReadWindow : 0;
  // The line index counts from the start of this read, not from the start of the file.
  auto read = transcript_messages_from_offset(*path, agent, start, 0);
  if (!read) return {};

  auto subagents = load_subagent_transcripts(agent, *path, session_id, *root);
  auto messages = std::move(read->messages);
  append_subagent_messages(messages, subagents);
  sort_transcript(messages);

  const auto stamp = agent_transcript_file_stamp(*path);
  // Revision 0 marks an answer with no entry behind it. Stored entries start at 1, so a caller
  // that sends 0 back still gets the full list.
  if (!stamp) return {0, std::move(messages)};
  auto guard = cache.lock();
  if (guard.was_poisoned()) return {0, std::move(messages)};
  const auto key = cache_key(agent, session_id);
  const auto now = clock();
  const auto existing = guard->find(key);
  // An identical list keeps its revision and takes over only the new position, stamp and
  // sub-agents, so a caller that is up to date is not sent the messages again.
  if (existing != guard->end() && existing->second.messages == messages) {
    auto& cached = existing->second;
    cached.path = *path;
    cached.stamp = *stamp;
    cached.offset = read->offset;
    cached.line_index = read->line_index;
    cached.subagents = std::move(subagents);
    cached.poll_count = 0;
    cached.last_refresh = now;
    cached.last_directory_scan = now;
    return answer_from(cached, known_revision);
  }
  // Must be worked out before make_room, which may clear the map and leave `existing` invalid. The
  // revision thus continues even when the old entry goes.
  const std::uint64_t revision =
      existing != guard->end() ? saturating_add(existing->second.revision, 1) : 1;
  const auto bytes = agent_transcript_message_bytes(messages);
  make_room(*guard, key, bytes);
  // Takes its copy before the messages are moved into the entry.
  AgentTranscriptSnapshot snapshot{revision, messages};
  if (bytes <= kTranscriptCacheBytes) {
    (*guard)[key] = AgentTranscriptCacheSnapshot{*path,        std::move(messages),
                                                 now,          now,
                                                 *stamp,       std::move(subagents),
                                                 bytes,        read->offset,
                                                 read->line_index, revision,
                                                 0};
  }
  return snapshot;
}

AgentTranscriptSnapshot poll_agent_session_messages(Cache& cache, const MonotonicClock& clock,
                                                    std::string_view agent,
                                                    std::string_view session_id,
                                                    std::optional<std::uint64_t> known_revision,
                                                    bool force_subagent_scan) {
  const auto key = cache_key(agent, session_id);
  enum class Action { Incremental, Rescan, Full };
  Action action = Action::Full;
  ReadStart start;
  SubagentTranscripts subagents;
  bool scan_directory = false;
  {
    auto guard = cache.lock();
    // A poisoned lock is treated like a missing entry and leads to the full load.
    const auto entry = guard.was_poisoned() ? guard->end() : guard->find(key);
    if (entry != guard->end()) {
      auto& cached = entry->second;
      // Stops at 255 instead of wrapping to 0, which would put off a rescan that is already due.
      if (cached.poll_count < std::numeric_limits<std::uint8_t>::max()) ++cached.poll_count;
      const bool changed = !same_stamp(agent_transcript_file_stamp(cached.path), cached.stamp);
      const bool due = (agent == "claude" || agent == "codex") &&
                       (force_subagent_scan || cached.poll_count >= kSubagentRescanPolls);
      const auto now = clock();
      const bool throttled = now - cached.last_refresh < kTranscriptRereadThrottle;
      if (!changed && !due) return answer_from(cached, known_revision);
      // A growing file is not reread within two seconds of the last refresh; until then polls get
      // the cached list. A due rescan is not held back by this.
      if (changed && !due && throttled) return answer_from(cached, known_revision);
      start = {cached.path, cached.offset, cached.line_index};
      // When a rescan is due and the file is unchanged or throttled, the sub-agents alone are
      // refreshed. When it is due and the file may be read again, the action stays Full, which
      // covers both.
      if (!due) {
        action = Action::Incremental;
      } else if (!changed || throttled) {
        action = Action::Rescan;
        subagents = cached.subagents;
        scan_directory = force_subagent_scan ||
                         now - cached.last_directory_scan >= kSubagentDirectoryScanInterval;
      }
    }
  }
  std::optional<AgentTranscriptSnapshot> answer;
  if (action == Action::Incremental) {
    answer = incremental_read(cache, clock, key, agent, start, known_revision);
  } else if (action == Action::Rescan) {
    answer = subagent_rescan(cache, clock, key, agent, session_id, start, std::move(subagents),
                             scan_directory, known_revision);
  }
  if (answer) return std::move(*answer);
  return load_agent_session_messages(cache, clock, agent, session_id, known_revision);
}

}  // namespace quorvanta::terminal
