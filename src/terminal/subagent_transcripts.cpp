/*
 * Finds the transcript files of a session's subagents and keeps their assistant messages in a map
 * keyed by path. A file counts only if its records name the parent session, and that same check
 * yields the subagent's ID and label. Loading fills the map from scratch; refreshing compares file
 * stamps and reads again only what changed. Both agents share the refresh loop and differ in where
 * files lie, how identity is found and what marks the end.
 */
#include "terminal/subagent_transcripts.hpp"

#include <functional>

#include "support/utf8.hpp"
#include "terminal/agent_session_files.hpp"
#include "terminal/line_reader.hpp"
#include "terminal/record_keys.hpp"
#include "terminal/transcript_records.hpp"

namespace quorvanta::terminal {
namespace {

namespace fs = std::filesystem;
namespace utf8 = support::utf8;

constexpr std::string_view kSeparator = " \u00B7 ";
constexpr std::size_t kClaudeLabelIdCharacters = 6;

// The views point into the given text, which must outlive them. "a\n\nb" gives "a", "" and "b"; a
// final line feed adds no empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

using support::utf8::first_characters;

// The agent's assistant messages of every line, each counted from 0.
std::vector<AgentTranscriptMessage> assistant_messages(const std::vector<std::string_view>& lines,
                                                       std::string_view agent,
                                                       const SubagentIdentity& identity,
                                                       bool active) {
  std::vector<AgentTranscriptMessage> messages;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const auto record = parse_record(lines[index]);
    if (!record) continue;
    // The index is the line's position in the file, with unparsable and skipped lines counted, so
    // a message's number does not depend on what was left out before it.
    auto message = transcript_message_from_value(*record, agent, index);
    if (!message || message->role != "assistant") continue;
    // Prefixed with the subagent's ID so that equal message IDs from different transcripts stay
    // distinct.
    message->id = "subagent-" + identity.id + "-" + message->id;
    message->agent_label = identity.label;
    message->agent_id = identity.id;
    message->agent_active = active;
    messages.push_back(std::move(*message));
  }
  return messages;
}

std::optional<SubagentIdentity> claude_identity(const std::vector<std::string_view>& lines,
                                                std::string_view parent_session_id) {
  for (const auto line : lines) {
    const auto record = parse_record(line);
    // Lines that are not sidechain records of the parent session are skipped; the first one that
    // also has an agentId decides the identity for the whole file.
    if (!record || !is_true(*record, {"isSidechain"}) ||
        !string_equals(*record, {"sessionId"}, parent_session_id)) {
      continue;
    }
    const auto* agent_id = find_string(*record, {"agentId"});
    if (agent_id == nullptr) continue;
    const auto* name = find_string(*record, {"attributionAgent"});
    // The agent's name is optional: without it the middle part of the label reads "Agent".
    return SubagentIdentity{*agent_id, "Claude" + std::string(kSeparator) +
                                           (name ? *name : std::string("Agent")) +
                                           std::string(kSeparator) +
                                           first_characters(*agent_id, kClaudeLabelIdCharacters)};
  }
  return std::nullopt;
}

bool claude_finished(const std::vector<std::string_view>& lines) {
  // Walks from the end, so a closing record near it is found without parsing the earlier lines.
  // One matching record anywhere in the file is enough.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const auto record = parse_record(*it);
    if (record && string_equals(*record, {"type"}, "assistant") &&
        string_equals(*record, {"message", "stop_reason"}, "end_turn")) {
      return true;
    }
  }
  return false;
}

bool codex_finished(const std::vector<std::string_view>& lines) {
  for (const auto line : lines) {
    const auto record = parse_record(line);
    if (record && string_equals(*record, {"type"}, "event_msg") &&
        string_equals(*record, {"payload", "type"}, "task_complete")) {
      return true;
    }
  }
  return false;
}

using TranscriptReader =
    std::function<std::optional<CodexSubagentTranscript>(const fs::path&, std::string_view)>;

// Works in two passes: it first updates or drops the known transcripts, then adds candidates not
// yet in the map. A null candidates pointer means that new files are not looked for.
void refresh(SubagentTranscripts& transcripts, std::string_view session_id,
             const TranscriptReader& read, const std::vector<fs::path>* candidates) {
  for (auto it = transcripts.begin(); it != transcripts.end();) {
    const auto stamp = agent_transcript_file_stamp(it->first);
    if (!stamp) {
      // erase returns the next element, so these branches skip the increment at the end of the
      // loop.
      it = transcripts.erase(it);
      continue;
    }
    // An equal stamp means the stored messages are kept and the file is not read.
    if (*stamp != it->second.stamp) {
      auto fresh = read(it->first, session_id);
      // A changed file that can no longer be read, or no longer belongs to the session, is removed
      // rather than left with old messages.
      if (!fresh) {
        it = transcripts.erase(it);
        continue;
      }
      it->second = std::move(*fresh);
    }
    ++it;
  }
  if (candidates == nullptr) return;
  for (const auto& path : *candidates) {
    // Known files were dealt with in the first pass and need no second read.
    if (transcripts.contains(path)) continue;
    if (auto transcript = read(path, session_id)) transcripts.emplace(path, std::move(*transcript));
  }
}

}  // namespace

std::vector<fs::path> claude_subagent_paths(const fs::path& session_file) {
  std::vector<fs::path> paths;
  auto folder = session_file;
  // Without an argument this removes the extension: "/s/abc.jsonl" becomes "/s/abc", and the
  // folder searched is "/s/abc/subagents".
  folder.replace_extension();
  const auto entries = list_directory(folder / "subagents");
  // A folder that cannot be listed counts as having no subagents.
  if (!entries) return paths;
  for (const auto& entry : *entries) {
    const auto extension = entry.path.extension().native();
    if (extension == ".jsonl") paths.push_back(entry.path);
  }
  return paths;
}

std::optional<CodexSubagentTranscript> claude_subagent_transcript_for_path(
    const fs::path& path, std::string_view parent_session_id) {
  // Taken before the read. If the file grows in between, the stored stamp is the older one, so the
  // next refresh sees a difference and reads again.
  const auto stamp = agent_transcript_file_stamp(path);
  if (!stamp) return std::nullopt;
  const auto text = read_agent_session_file(path);
  if (!text) return std::nullopt;
  const auto lines = lines_of(*text);
  const auto identity = claude_identity(lines, parent_session_id);
  if (!identity) return std::nullopt;
  return CodexSubagentTranscript{
      assistant_messages(lines, "claude", *identity, !claude_finished(lines)), *stamp};
}

// Reads only the first line, which makes it cheap enough to run on every file while searching. The
// parent session is matched against parent_thread_id in that line.
std::optional<SubagentIdentity> codex_subagent_identity(const fs::path& path,
                                                        std::string_view parent_session_id) {
  auto reader = LineReader::open(path);
  if (!reader) return std::nullopt;
  const auto line = reader->next();
  // A partial line is accepted too; if it was cut short, the JSON parse below refuses it.
  if ((line.status != LineReader::Status::Line && line.status != LineReader::Status::Partial) ||
      !utf8::is_valid(line.text)) {
    return std::nullopt;
  }
  const auto record = parse_record(line.text);
  if (!record || !string_equals(*record, {"payload", "parent_thread_id"}, parent_session_id)) {
    return std::nullopt;
  }
  const auto* id = find_string(*record, {"payload", "id"});
  const auto* agent_path =
      find_string(*record, {"payload", "source", "subagent", "thread_spawn", "agent_path"});
  if (id == nullptr || agent_path == nullptr) return std::nullopt;
  std::string name;
  for (std::size_t start = 0; start <= agent_path->size();) {
    auto end = agent_path->find('/', start);
    if (end == std::string::npos) end = agent_path->size();
    if (end > start) name = agent_path->substr(start, end - start);
    start = end + 1;
  }
  // Reached when the path is empty or consists only of slashes.
  if (name.empty()) return std::nullopt;
  for (auto& c : name) {
    if (c == '-' || c == '_') c = ' ';
  }
  return SubagentIdentity{*id, "Codex" + std::string(kSeparator) + name};
}

std::vector<fs::path> codex_subagent_paths(const fs::path& root,
                                           std::string_view parent_session_id) {
  std::vector<fs::path> files;
  collect_agent_session_files_at_depth(root, files, 0);
  // Opens each collected file once to read its first line, so the cost of a scan grows with the
  // number of files under the root.
  std::erase_if(files, [&](const fs::path& file) {
    return !codex_subagent_identity(file, parent_session_id);
  });
  return files;
}

std::optional<CodexSubagentTranscript> codex_subagent_transcript_for_path(
    const fs::path& path, std::string_view parent_session_id) {
  // Checked before the full read, so a file of another session costs one line. It is also repeated
  // for files that codex_subagent_paths accepted, as they may have changed since.
  const auto identity = codex_subagent_identity(path, parent_session_id);
  if (!identity) return std::nullopt;
  const auto stamp = agent_transcript_file_stamp(path);
  if (!stamp) return std::nullopt;
  const auto text = read_agent_session_file(path);
  if (!text) return std::nullopt;
  const auto lines = lines_of(*text);
  return CodexSubagentTranscript{
      assistant_messages(lines, "codex", *identity, !codex_finished(lines)), *stamp};
}

// session_file matters only for "claude" and codex_root only for "codex"; for another agent the
// map stays empty. Files that give no transcript are left out without an error.
SubagentTranscripts load_subagent_transcripts(std::string_view agent, const fs::path& session_file,
                                              std::string_view session_id,
                                              const fs::path& codex_root) {
  SubagentTranscripts transcripts;
  if (agent == "claude") {
    for (const auto& path : claude_subagent_paths(session_file)) {
      if (auto transcript = claude_subagent_transcript_for_path(path, session_id)) {
        transcripts.emplace(path, std::move(*transcript));
      }
    }
  } else if (agent == "codex") {
    for (const auto& path : codex_subagent_paths(codex_root, session_id)) {
      if (auto transcript = codex_subagent_transcript_for_path(path, session_id)) {
        transcripts.emplace(path, std::move(*transcript));
      }
    }
  }
  return transcripts;
}

void refresh_agent_subagent_transcripts(SubagentTranscripts& transcripts,
                                        const fs::path& session_file, std::string_view session_id,
                                        bool scan_directory) {
  std::optional<std::vector<fs::path>> candidates;
  // Without a scan the pointer passed on is null: known transcripts are still updated or dropped,
  // but no new ones are added.
  if (scan_directory) candidates = claude_subagent_paths(session_file);
  refresh(transcripts, session_id, claude_subagent_transcript_for_path,
          candidates ? &*candidates : nullptr);
}

void refresh_codex_subagent_transcripts(SubagentTranscripts& transcripts, const fs::path& codex_root,
                                        std::string_view session_id, bool scan_directory) {
  std::optional<std::vector<fs::path>> candidates;
  // Scanning reads the first line of every collected file, known ones included, so leaving it out
  // makes a refresh much cheaper.
  if (scan_directory) candidates = codex_subagent_paths(codex_root, session_id);
  refresh(transcripts, session_id, codex_subagent_transcript_for_path,
          candidates ? &*candidates : nullptr);
}

}  // namespace quorvanta::terminal
