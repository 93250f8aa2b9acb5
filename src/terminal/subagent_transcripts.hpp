#pragma once
// The transcripts of the sub-agents a session delegated work to: Claude Code
// keeps them in a folder named after the session, Codex as session files of
// their own whose first record names the parent thread.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/file_stamp.hpp"
#include "terminal/transcript_message.hpp"

namespace quorvanta::terminal {

// A sub-agent's assistant messages, labelled, with the stamp of its file when read.
struct CodexSubagentTranscript {
  std::vector<AgentTranscriptMessage> messages;
  FileStamp stamp;

  bool operator==(const CodexSubagentTranscript&) const = default;
};
using SubagentTranscripts = std::map<std::filesystem::path, CodexSubagentTranscript>;

struct SubagentIdentity {
  std::string id;
  std::string label;
};

// The "*.jsonl" entries of "<session file without extension>/subagents".
std::vector<std::filesystem::path> claude_subagent_paths(const std::filesystem::path& session_file);

std::optional<CodexSubagentTranscript> claude_subagent_transcript_for_path(
    const std::filesystem::path& path, std::string_view parent_session_id);

// The identity a Codex session file's first record gives when its parent
// thread is `parent_session_id`.
std::optional<SubagentIdentity> codex_subagent_identity(const std::filesystem::path& path,
                                                        std::string_view parent_session_id);

// The Codex session files under `root` that are sub-agents of the parent.
std::vector<std::filesystem::path> codex_subagent_paths(const std::filesystem::path& root,
                                                        std::string_view parent_session_id);

std::optional<CodexSubagentTranscript> codex_subagent_transcript_for_path(
    const std::filesystem::path& path, std::string_view parent_session_id);

// The transcripts of every sub-agent found now: for "claude" in the session
// file's folder, for "codex" under `codex_root`; none for another agent.
SubagentTranscripts load_subagent_transcripts(std::string_view agent,
                                              const std::filesystem::path& session_file,
                                              std::string_view session_id,
                                              const std::filesystem::path& codex_root);

// Brings the map up to date: vanished files dropped, changed ones read
// again, and with `scan_directory` new sub-agent files added.
void refresh_agent_subagent_transcripts(SubagentTranscripts& transcripts,
                                        const std::filesystem::path& session_file,
                                        std::string_view session_id, bool scan_directory);
void refresh_codex_subagent_transcripts(SubagentTranscripts& transcripts,
                                        const std::filesystem::path& codex_root,
                                        std::string_view session_id, bool scan_directory);

}  // namespace quorvanta::terminal
