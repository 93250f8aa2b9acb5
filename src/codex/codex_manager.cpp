#include "codex/codex_manager.hpp"

namespace quorvanta::codex {

CodexManager::~CodexManager() { stop_all(); }

bool CodexManager::insert(std::string id, std::unique_ptr<CodexSession> session) {
  auto sessions = sessions_.lock();
  return sessions->emplace(std::move(id), std::move(session)).second;
}

std::expected<void, std::string> CodexManager::stop(const std::string& id) {
  std::unique_ptr<CodexSession> session;
  {
    auto sessions = sessions_.lock();
    const auto found = sessions->find(id);
    if (found == sessions->end()) return {};
    session = std::move(found->second);
    sessions->erase(found);
  }
  return session->stop();
}

void CodexManager::stop_all() {
  std::vector<std::string> ids;
  {
    auto sessions = sessions_.lock();
    if (!sessions.was_poisoned()) {
      for (const auto& entry : *sessions) ids.push_back(entry.first);
    }
  }
  for (const auto& id : ids) (void)stop(id);
}

}  // namespace quorvanta::codex
