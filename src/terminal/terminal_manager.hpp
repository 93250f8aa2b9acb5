#pragma once
// Terminal sessions by identifier.

#include <expected>
#include <map>
#include <memory>
#include <string>

#include "support/poisonable_mutex.hpp"

namespace quorvanta::terminal {

// One running terminal session; ending it kills its child process.
class TerminalSession {
 public:
  virtual ~TerminalSession() = default;
  virtual std::expected<void, std::string> kill() = 0;
};

class TerminalManager {
 public:
  using SessionMap = std::map<std::string, std::unique_ptr<TerminalSession>>;

  // Adds a session under its identifier, replacing none: false when taken.
  bool insert(std::string id, std::unique_ptr<TerminalSession> session);

  // Takes every session out of the map, then ends each one, going on after a
  // failure. The error is the text of the first failure.
  std::expected<void, std::string> stop_all();

 private:
  support::PoisonableMutex<SessionMap> sessions_;
};

}  // namespace quorvanta::terminal
