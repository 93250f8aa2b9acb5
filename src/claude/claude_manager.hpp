#pragma once
// Claude Code sessions by identifier. Releasing the manager stops every session
// it still holds.

#include <expected>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/poisonable_mutex.hpp"

namespace quorvanta::claude {

// One running Claude Code session; stopping it ends its child process.
class ClaudeSession {
 public:
  virtual ~ClaudeSession() = default;
  virtual std::expected<void, std::string> stop() = 0;
};

class ClaudeManager {
 public:
  ClaudeManager() = default;
  ClaudeManager(const ClaudeManager&) = delete;
  ClaudeManager& operator=(const ClaudeManager&) = delete;
  ~ClaudeManager();

  bool insert(std::string id, std::unique_ptr<ClaudeSession> session);

  // Removes the session and stops it.
  std::expected<void, std::string> stop(const std::string& id);

  // Stops every session, ignoring failures.
  void stop_all();

 private:
  support::PoisonableMutex<std::map<std::string, std::unique_ptr<ClaudeSession>>> sessions_;
};

}  // namespace quorvanta::claude
