#include "desktop/recording_programs.hpp"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace quorvanta::testing {
namespace {

std::optional<std::string> current_path() {
  const char* value = std::getenv("PATH");
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

}  // namespace

ScopedPath::ScopedPath(const std::optional<std::string>& value) : saved_(current_path()) {
  if (value) {
    ::setenv("PATH", value->c_str(), 1);
  } else {
    ::unsetenv("PATH");
  }
}

ScopedPath::~ScopedPath() {
  if (saved_) {
    ::setenv("PATH", saved_->c_str(), 1);
  } else {
    ::unsetenv("PATH");
  }
}

RecordingPrograms::RecordingPrograms()
    : path_((directory_ / "bin").string() + ":/usr/bin:/bin") {
  std::filesystem::create_directories(directory_ / "bin");
  std::filesystem::create_directories(directory_ / "calls");
}

void RecordingPrograms::install(std::string_view name) {
  // One file per start, renamed into place once complete.
  const auto calls = (directory_ / "calls").string();
  const auto script = bin() / name;
  write_file(script, "#!/bin/sh\ncalls='" + calls + "'\nprintf '%s\\n' \"$@\" > \"$calls/.$$\"\n" +
                         "mv \"$calls/.$$\" \"$calls/call-$$\"\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

std::vector<std::vector<std::string>> RecordingPrograms::calls() const {
  std::vector<std::vector<std::string>> calls;
  for (const auto& entry : std::filesystem::directory_iterator(directory_ / "calls")) {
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
  return recorded;
}

}  // namespace quorvanta::testing
