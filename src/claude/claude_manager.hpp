#pragma once
// Claude Code sessions by identifier. Releasing the manager stops every session
// it still holds.

#include <expected>
#include <string>

#include "support/session_registry.hpp"

namespace quorvanta::claude {

// One running Claude Code session; stopping it ends its child process.
class ClaudeSession {
 public:
  virtual ~ClaudeSession() = default;
  virtual std::expected<void, std::string> stop() = 0;
};

class ClaudeManager final : public support::SessionRegistry<ClaudeSession> {};

}  // namespace quorvanta::claude
