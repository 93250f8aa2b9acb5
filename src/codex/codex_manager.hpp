#pragma once
// Codex sessions by identifier. Releasing the manager stops every session
// it still holds.

#include <expected>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/poisonable_mutex.hpp"

namespace quorvanta::codex {

// One running Codex session; stopping it ends its child process.
class CodexSession {
 public:
  virtual ~CodexSession() = default;
  virtual std::expected<void, std::string> stop() = 0;
};

class CodexManager {
 public:
  CodexManager() = default;
  CodexManager(const CodexManager&) = delete;
  CodexManager& operator=(const CodexManager&) = delete;
  ~CodexManager();

  bool insert(std::string id, std::unique_ptr<CodexSession> session);

  // Removes the session and stops it.
  std::expected<void, std::string> stop(const std::string& id);

  // Stops every session, ignoring failures.
  void stop_all();

 private:
  support::PoisonableMutex<std::map<std::string, std::unique_ptr<CodexSession>>> sessions_;
};

}  // namespace quorvanta::codex
