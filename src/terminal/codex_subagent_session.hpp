#pragma once
// Codex records each sub-agent thread as a session file of its own; the
// first record of such a file names its sub-agent source.

#include <filesystem>

namespace quorvanta::terminal {

// Whether the file's first line is a record with payload.source.subagent
// (any value, null included). False whenever that cannot be told.
bool is_codex_subagent_session(const std::filesystem::path& path);

}  // namespace quorvanta::terminal
