#pragma once
// Codex sessions by identifier. Releasing the manager stops every session
// it still holds.

#include <expected>
#include <string>

#include "support/session_registry.hpp"

namespace quorvanta::codex {

// One running Codex session; stopping it ends its child process.
class CodexSession {
 public:
  virtual ~CodexSession() = default;
  virtual std::expected<void, std::string> stop() = 0;
};

class CodexManager final : public support::SessionRegistry<CodexSession> {};

}  // namespace quorvanta::codex
