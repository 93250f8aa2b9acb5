#include "app/supervised_window.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "app/window_supervisor.hpp"

namespace quorvanta::testing {
namespace {

// Appending lets lines from successive processes collect in one file. If the file cannot be
// opened, the line is dropped.
void append(const std::filesystem::path& file, const std::string& line) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

// Only async-signal-safe calls are allowed in a handler, and _exit is one; status 3 marks an end
// through SIGTERM.
void exit_three(int) { ::_exit(3); }

// Never returns: it ends by a signal or through _exit, with status 2 when how is unknown or a step
// did not go as expected.
[[noreturn]] void stand_in(std::string_view how, const std::filesystem::path& directory,
                           const app::WindowStart& start) {
  // Written before anything can crash, so even a start that dies at once is recorded; 0 is taken
  // to mean a first start.
  append(directory / "starts", std::to_string(start.restarted_after_signal));
  if (how == "crash-once" && start.restarted_after_signal == 0) ::raise(SIGTRAP);
  if (how == "crash-once") ::_exit(7);
  if (how == "keeps-a-draft") {
    const auto kept = start.drafts == nullptr ? std::nullopt : start.drafts->kept();
    append(directory / "drafts", kept.value_or("none"));
    if (start.restarted_after_signal != 0) ::_exit(7);
    // Only the last whole snapshot counts; one over the bound is refused.
    if (start.drafts == nullptr || !start.drafts->keep("first draft") || !start.drafts->keep("second draft") ||
        start.drafts->keep(std::string(app_events::kMaxDraftSnapshotBytes + 1, 'x'))) {
      ::_exit(2);
    }
    ::raise(SIGTRAP);
  }
  if (how == "keeps-crashing") ::raise(SIGSEGV);
  if (how == "killed") ::raise(SIGKILL);
  if (how == "waits") {
    // The handler is set before the ready file is written, so a SIGTERM sent on seeing that file
    // cannot meet the default action.
    std::signal(SIGTERM, exit_three);
    append(directory / "ready", "ready");
    for (;;) ::pause();
  }
  ::_exit(2);
}

}  // namespace

std::optional<int> run_supervised_window(std::span<const std::string> arguments) {
  if (arguments.size() != 4 || arguments[1] != kSupervisedWindowMarker) return std::nullopt;
  const std::string how = arguments[2];
  const std::filesystem::path directory = arguments[3];
  // As in the application, where the WebKit library starts a thread as it
  // loads: a thread that blocks none of the signals the supervisor waits for.
  std::thread([] {
    for (;;) ::pause();
  }).detach();
  // The lambda refers to how and directory, which stay alive because this function waits for the
  // supervisor's result.
  return app::supervise_window([&](const app::WindowStart& start) -> int { stand_in(how, directory, start); });
}

}  // namespace quorvanta::testing
