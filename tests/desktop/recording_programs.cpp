/*
 * Puts shell scripts in a temporary directory ahead of the system programs on PATH and reads back
 * what they were started with. Each started script leaves one file in the calls directory, so
 * separate processes report to the test through files alone.
 */
#include "desktop/recording_programs.hpp"

#include <chrono>
#include <sstream>
#include <thread>

#include "support/stand_in.hpp"

namespace quorvanta::testing {

RecordingPrograms::RecordingPrograms() {
  std::filesystem::create_directories(directory_ / "bin");
  std::filesystem::create_directories(directory_ / "calls");
  environment_.set("PATH", (directory_ / "bin").string() + ":/usr/bin:/bin");
}

void RecordingPrograms::install(std::string_view name) {
  // One file per start, renamed into place once complete.
  write_script(bin() / name, "calls='" + (directory_ / "calls").string() +
                                 "'\nprintf '%s\\n' \"$@\" > \"$calls/.$$\"\n"
                                 "mv \"$calls/.$$\" \"$calls/call-$$\"\n");
}

std::vector<std::vector<std::string>> RecordingPrograms::calls() const {
  std::vector<std::vector<std::string>> calls;
  for (const auto& entry : std::filesystem::directory_iterator(directory_ / "calls")) {
    // A leading dot marks a file whose script has not renamed it yet, so its arguments may be
    // incomplete.
    if (entry.path().filename().string().starts_with(".")) continue;
    std::istringstream lines(read_file(entry.path()));
    std::vector<std::string> arguments;
    for (std::string line; std::getline(lines, line);) arguments.push_back(line);
    calls.push_back(std::move(arguments));
  }
  return calls;
}

std::vector<std::vector<std::string>> RecordingPrograms::wait_for_calls(std::size_t count) const {
  using namespace std::chrono_literals;
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  auto recorded = calls();
  while (recorded.size() < count && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(10ms);
    recorded = calls();
  }
  // At the timeout this can be shorter than count, so the caller has to check the size before
  // indexing.
  return recorded;
}

}  // namespace quorvanta::testing
