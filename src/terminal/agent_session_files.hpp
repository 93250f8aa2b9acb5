#pragma once
// The session files that Claude Code and Codex keep under the user's home:
// where they are, how a session's identifier is told from its file, the
// bounded walk that collects them and the size-limited whole-file read.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvanta::terminal {

inline constexpr int kMaxAgentSessionDepth = 4;
inline constexpr std::size_t kMaxAgentSessionFiles = 2048;

// "<home>/.claude/projects" for "claude"; "$CODEX_HOME/sessions", else
// "<home>/.codex/sessions", for "codex". Home is HOME, else USERPROFILE; a set
// but empty variable counts. Nothing without a home or for another agent.
std::optional<std::filesystem::path> agent_session_root(std::string_view agent);

// Five groups of 8, 4, 4, 4 and 12 ASCII hexadecimal digits joined by "-".
bool is_agent_session_id(std::string_view text);

// The agents' own session identifiers that the system accepts: 1 to 256
// bytes of ASCII letters, digits, "-" and "_".
bool is_resume_session_id(std::string_view text);

// One entry of a directory listing, in the order the listing gives them.
struct DirectoryEntry {
  enum class Type { Directory, RegularFile, Other };
  std::filesystem::path path;
  Type type;
};
// The entries of a directory (symbolic links reported as Other), or nothing
// when it cannot be listed.
using DirectoryLister =
    std::function<std::optional<std::vector<DirectoryEntry>>(const std::filesystem::path&)>;
std::optional<std::vector<DirectoryEntry>> list_directory(const std::filesystem::path& directory);

// Appends the session files (regular "*.jsonl" files, links neither
// collected nor followed) at most four levels below `directory`, depth first
// in listing order, until the list holds 2048 paths.
void collect_agent_session_files_at_depth(const std::filesystem::path& directory,
                                          std::vector<std::filesystem::path>& files, int depth);

// The file whose session identifier equals `session_id`, ASCII case ignored.
// A session file whose identifier cannot be derived is passed over.
std::optional<std::filesystem::path> find_agent_session_path_at_depth(
    const std::filesystem::path& directory, std::string_view agent, std::string_view session_id,
    int depth, const DirectoryLister& lister = list_directory);

// The file's identifier as the agent names it: the UTF-8 stem for "claude",
// agent_session_id_for_path for "codex"; nothing for another agent.
std::optional<std::string> agent_session_file_id(const std::filesystem::path& path,
                                                 std::string_view agent);

// The UTF-8 file stem.
std::optional<std::string> utf8_file_stem(const std::filesystem::path& path);

// The Codex session identifier of a file: the identifier that ends its stem,
// else the first string under payload.id, sessionId, session_id, id or
// payload.session_id in its first four records.
std::optional<std::string> agent_session_id_for_path(const std::filesystem::path& path);

// The whole file as text: a regular file (links followed) of at most 8 MiB of UTF-8.
std::optional<std::string> read_agent_session_file(const std::filesystem::path& path);

// Whether a session file has exactly this identifier. `cwd` is not used.
bool agent_session_exists(std::string_view agent, std::string_view cwd,
                          std::string_view session_id);

}  // namespace quorvanta::terminal
