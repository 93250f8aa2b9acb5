#pragma once
// Running sessions by identifier, each stopped on request and all stopped when
// the registry is released. Session needs `std::expected<void, std::string> stop()`.

#include <expected>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/poisonable_mutex.hpp"

namespace quorvanta::support {

template <typename Session>
class SessionRegistry {
 public:
  SessionRegistry() = default;
  SessionRegistry(const SessionRegistry&) = delete;
  SessionRegistry& operator=(const SessionRegistry&) = delete;
  ~SessionRegistry() { stop_all(); }

  // Adds a session under a free identifier; false when the identifier is taken.
  bool insert(std::string id, std::unique_ptr<Session> session) {
    auto sessions = sessions_.lock();
    return sessions->emplace(std::move(id), std::move(session)).second;
  }

  // Removes the session and stops it; an unknown identifier is not an error.
  std::expected<void, std::string> stop(const std::string& id) {
    std::unique_ptr<Session> session;
    {
      auto sessions = sessions_.lock();
      const auto found = sessions->find(id);
      if (found == sessions->end()) return {};
      session = std::move(found->second);
      sessions->erase(found);
    }
    return session->stop();
  }

  // Stops every session, ignoring failures. With the lock poisoned there is
  // nothing trustworthy to stop.
  void stop_all() {
    std::vector<std::string> ids;
    {
      auto sessions = sessions_.lock();
      if (!sessions.was_poisoned()) {
        for (const auto& entry : *sessions) ids.push_back(entry.first);
      }
    }
    for (const auto& id : ids) (void)stop(id);
  }

 private:
  PoisonableMutex<std::map<std::string, std::unique_ptr<Session>>> sessions_;
};

}  // namespace quorvanta::support
