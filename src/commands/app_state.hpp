#pragma once
// The one application state through which commands reach the repository
// store and the session managers. The store sits behind a mutex that every
// store operation holds for its whole duration; each session manager guards
// its own session map.

#include <filesystem>
#include <optional>

#include "claude/claude_manager.hpp"
#include "codex/codex_manager.hpp"
#include "repository/repository_store.hpp"
#include "support/poisonable_mutex.hpp"
#include "terminal/terminal_manager.hpp"

namespace quorvanta::commands {

class AppState {
 public:
  AppState(std::filesystem::path repositories_file,
           std::optional<std::filesystem::path> startup_repository)
      : repository_store_(std::in_place, std::move(repositories_file),
                          std::move(startup_repository)) {}

  support::PoisonableMutex<repository::RepositoryStore>& repository_store() {
    return repository_store_;
  }
  terminal::TerminalManager& terminals() { return terminals_; }
  codex::CodexManager& codex() { return codex_; }
  claude::ClaudeManager& claude() { return claude_; }

 private:
  // Declaration order is release order in reverse: sessions stop before the store goes.
  support::PoisonableMutex<repository::RepositoryStore> repository_store_;
  terminal::TerminalManager terminals_;
  codex::CodexManager codex_;
  claude::ClaudeManager claude_;
};

}  // namespace quorvanta::commands
