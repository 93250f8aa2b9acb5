#pragma once
// Whether a process a test started (or had started) still runs. A killed
// process ends when it is next scheduled, and one whose parent died stays a
// zombie until its new parent reaps it, so "gone" means absent or a zombie and
// a test that killed a process waits for it with `process_ends`.

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <string>
#include <thread>

namespace quorvanta::testing {

// The process exists and is not a zombie.
inline bool process_running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto state = line.rfind(") ");
  return state != std::string::npos && state + 2 < line.size() && line[state + 2] != 'Z';
}

// Polls until the process no longer runs; false if it still runs after `patience`.
inline bool process_ends(pid_t pid, std::chrono::milliseconds patience = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (process_running(pid)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// How many processes this one started are still there, zombies included.
inline std::size_t live_children() {
  std::size_t count = 0;
  const std::string parent = " " + std::to_string(::getpid()) + " ";
  DIR* processes = ::opendir("/proc");
  while (const dirent* entry = processes ? ::readdir(processes) : nullptr) {
    if (std::isdigit(static_cast<unsigned char>(entry->d_name[0])) == 0) continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    // ") <state> <parent> "
    if (close != std::string::npos && text.compare(close + 3, parent.size(), parent) == 0) ++count;
  }
  if (processes) ::closedir(processes);
  return count;
}

}  // namespace quorvanta::testing
