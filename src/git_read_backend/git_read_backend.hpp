#pragma once
// Which backend answers read-only questions about a repository: libgit2 in
// this process, or the `git` command line. Writes always use the command line.
//
// The decision is made again on every call from the environment and the tool
// configuration; nothing is cached. The user can force the command line, and
// QUORVANTA_READ_BACKEND or a custom Git (configured or QUORVANTA_GIT) does
// the same.

#include <expected>
#include <string>

#include "support/json.hpp"

namespace quorvanta::git_read_backend {

inline constexpr std::string_view kLibraryBackend = "libgit2";
inline constexpr std::string_view kCliBackend = "cli";

struct ReadBackendStatus {
  bool library_available = true;
  bool force_git_cli = false;
  std::string backend;
  bool environment_override = false;
  bool custom_git_override = false;

  [[nodiscard]] bool uses_library() const { return backend == kLibraryBackend; }
  [[nodiscard]] Json to_json() const;
};

// The backend in effect now. Never fails: a tool configuration that is not
// set up counts as not forced, a poisoned one as forced.
ReadBackendStatus status();

// Stores the force flag in onboarding.json and answers the status after the
// change. On a failed save the flag stays as it was.
std::expected<ReadBackendStatus, std::string> configure_git_read_backend(bool force_git_cli);

}  // namespace quorvanta::git_read_backend
