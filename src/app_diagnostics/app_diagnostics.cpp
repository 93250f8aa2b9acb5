#include "app_diagnostics/app_diagnostics.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "app_diagnostics/log_line.hpp"
#include "support/clock.hpp"
#include "support/files.hpp"
#include "support/unique_fd.hpp"
#include "support/utf8.hpp"

namespace quorvanta::app_diagnostics {
namespace {

constexpr std::uintmax_t kRotationSize = 2'588'672;
constexpr std::string_view kSwitchFile = "app-diagnostics-enabled";
constexpr std::string_view kLogFile = "app-diagnostics.log";
constexpr std::string_view kRotatedLogFile = "app-diagnostics.log.1";

// Where the log goes, and the lock of its file. Background work may still
// log while the process ends, after `main` has returned: this is built on
// first use and never destroyed, so it outlives every thread that logs.
struct LogPlace {
  std::once_flag directory_once;
  std::filesystem::path directory;  // written once, during set-up, before other threads log
  std::mutex lock;                  // guards nothing but the file
};

LogPlace& log_place() {
  static auto* const lasting = new LogPlace();
  return *lasting;
}

std::atomic<bool> directory_set{false};
std::atomic<bool> ENABLED{false};
std::atomic<bool> VERBOSE_OVERRIDE{false};

bool switch_file_is_on(const std::filesystem::path& configuration_directory) {
  const auto text = support::files::read_all(configuration_directory / kSwitchFile);
  return text && support::utf8::is_valid(*text) && support::utf8::trim(*text) == "true";
}

// Whether the log's last line lacks its line end: a process ended while
// writing it. The next line then starts on a line of its own.
bool ends_in_cut_line(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size == 0) return false;
  char last = '\n';
  return ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n';
}

void append_line(const std::filesystem::path& directory, std::string_view key,
                 std::string_view message) {
  std::lock_guard lock(log_place().lock);
  const auto log_path = directory / kLogFile;
  struct stat info {};
  if (::stat(log_path.c_str(), &info) == 0 && static_cast<std::uintmax_t>(info.st_size) >= kRotationSize) {
    const auto rotated = directory / kRotatedLogFile;
    ::unlink(rotated.c_str());
    ::rename(log_path.c_str(), rotated.c_str());
  }
  support::UniqueFd fd(::open(log_path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (!fd) return;
  (void)::fchmod(fd.get(), 0600);  // a log from an older release may be readable by others
  std::string line;
  if (ends_in_cut_line(fd.get())) line.push_back('\n');
  line += format_line(support::clock::utc_timestamp_now(), key, message);
  line.push_back('\n');
  (void)support::files::write_descriptor(fd.get(), line);
}

}  // namespace

void initialize(const std::filesystem::path& configuration_directory,
                std::span<const std::string> process_arguments) {
  auto& log = log_place();
  std::call_once(log.directory_once, [&] {
    log.directory = configuration_directory / "logs";
    directory_set.store(true);
  });
  bool verbose = false;
  for (const auto& argument : process_arguments) verbose = verbose || argument == "-v";
  VERBOSE_OVERRIDE.store(verbose);
  ENABLED.store(switch_file_is_on(configuration_directory) || verbose);
}

bool configure(bool enabled) {
  if (directory_set.load()) {
    const auto& directory = log_place().directory;
    (void)support::files::create_private_directories(directory);
    const auto configuration_directory =
        directory.has_parent_path() ? directory.parent_path() : directory;
    // Replaced whole, so a crash leaves the old word or the new one.
    const auto switch_file = configuration_directory / kSwitchFile;
    const auto temporary = configuration_directory / (std::string(kSwitchFile) + ".tmp");
    (void)support::files::write_replacing(switch_file, temporary, enabled ? "true" : "false", 0600);
  }
  const bool verbose = VERBOSE_OVERRIDE.load();
  ENABLED.store(enabled || verbose);
  return verbose;
}

void log(std::string_view event_key, std::string_view message) {
  if (!ENABLED.load(std::memory_order_relaxed) || !directory_set.load()) return;
  const auto& directory = log_place().directory;
  if (!support::files::create_private_directories(directory)) return;
  append_line(directory, event_key, message);
}

bool enabled() { return ENABLED.load(std::memory_order_relaxed); }

Switches switches() { return {ENABLED.load(), VERBOSE_OVERRIDE.load()}; }

void put_back(Switches switches) {
  VERBOSE_OVERRIDE.store(switches.verbose);
  ENABLED.store(switches.enabled);
}

std::optional<std::filesystem::path> log_file_path() {
  if (!directory_set.load()) return std::nullopt;
  return log_place().directory / kLogFile;
}

}  // namespace quorvanta::app_diagnostics
