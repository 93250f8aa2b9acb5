#pragma once
// The Git version gate: Git must be 2.17 or newer before any Git command
// runs. The check runs Git once per executable and is then remembered until
// invalidate_git_check. Lock order: GIT_STARTUP_LOCK, GIT_EXECUTABLE_VERSION,
// then the observation registry.

#include <atomic>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "tool_compatibility/version.hpp"

namespace quorvanta::tool_compatibility {

// Set by the working-tree status reader once it had to fall back to Git's
// version 1 status format; cleared by invalidate_git_check.
inline std::atomic<bool> GIT_STATUS_V1_FALLBACK{false};

// Success when the Git that would run now passed the version check; otherwise
// the text of why not. A failed check is not remembered.
std::expected<void, std::string> require_git();

// As require_git, for the executable of a Git command the caller already
// prepared: a remembered pass is answered without preparing it again.
std::expected<void, std::string> require_git(const std::filesystem::path& executable);

// As require_git, answering the version of the Git that passed, for callers
// that choose arguments newer Git versions offer.
std::expected<Version, std::string> require_git_version();
// The same for the executable of a Git command the caller already prepared.
std::expected<Version, std::string> require_git_version(const std::filesystem::path& executable);

// Forgets the gate's result, clears GIT_STATUS_V1_FALLBACK and removes the SSH
// observations of Git.
void invalidate_git_check();

// Records that a capability of the Git at `executable` was seen to work, with
// the version the gate read when it let that executable pass, without running
// it again; as record_agent_capability (which reads the version) when the gate
// passed another one or none.
void record_git_capability_supported(const std::filesystem::path& executable,
                                     std::string_view check_id, std::string_view detail);

// Records that a repository inspection passed, for the Git that passed the
// gate, without running Git again. Nothing while no Git has passed.
void record_git_repository_inspection();

}  // namespace quorvanta::tool_compatibility
