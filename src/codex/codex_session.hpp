#pragma once
// One running Codex app-server and what the commands need of it.

#include <filesystem>
#include <map>
#include <string>

#include "agent_process/agent_process.hpp"
#include "codex/codex_wire.hpp"
#include "support/poisonable_mutex.hpp"

namespace quorvanta::codex {

struct CodexSession {
  // The app-server's thread, opened at start; every turn request names it.
  std::string thread_id;
  std::string cwd;
  // Key of the capability observations about this Codex.
  std::filesystem::path executable_path;
  CodexWriter writer;  // the app-server's standard input
  agent_process::SharedChild child;
};

using CodexSessionMap = support::PoisonableMutex<std::map<std::string, CodexSession>>;

}  // namespace quorvanta::codex
