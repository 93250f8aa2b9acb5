#include "terminal/terminal_manager.hpp"

namespace quorvanta::terminal {

bool TerminalManager::insert(std::string id, std::unique_ptr<TerminalSession> session) {
  auto sessions = sessions_.lock();
  return sessions->emplace(std::move(id), std::move(session)).second;
}

std::expected<void, std::string> TerminalManager::stop_all() {
  SessionMap taken;
  {
    auto sessions = sessions_.lock();
    if (sessions.was_poisoned()) return std::unexpected(std::string("terminal manager lock poisoned"));
    taken.swap(*sessions);
  }
  std::expected<void, std::string> outcome;
  for (auto& [id, session] : taken) {
    auto killed = session->kill();
    if (!killed && outcome) outcome = std::unexpected(killed.error());
  }
  return outcome;
}

}  // namespace quorvanta::terminal
