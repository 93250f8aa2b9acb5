#include "process_environment/detail/login_shell.hpp"

#include <cstdlib>

#include "process_environment/discovery_cache.hpp"
#include "support/poisonable_mutex.hpp"

namespace quorvanta::process_environment {
namespace {

using namespace std::string_view_literals;

constexpr auto kBeginMarker = "\0__QUORVANTA_ENV_BEGIN__\0"sv;
constexpr auto kEndMarker = "\0__QUORVANTA_ENV_END__\0"sv;

// Printed by the login shell between the two markers, NUL-separated.
constexpr std::string_view kCaptureCommand =
    R"(/usr/bin/printf '\0__QUORVANTA_ENV_BEGIN__\0PATH=%s\0JAVA_HOME=%s\0\0__QUORVANTA_ENV_END__\0' "$PATH" "${JAVA_HOME-}")";

// A slow login shell costs this much at most, once per generation.
constexpr std::chrono::seconds kDeadline{3};

struct CachedEnvironment {
  std::uint64_t generation;
  EnvironmentList variables;
};
// Never destroyed: a Git run still starting while the process ends finds it.
support::PoisonableMutex<std::optional<CachedEnvironment>>& login_shell_cache() {
  static auto* const lasting = new support::PoisonableMutex<std::optional<CachedEnvironment>>();
  return *lasting;
}

EnvironmentList capture() {
  const char* shell = std::getenv("SHELL");
  auto command = background_command(shell != nullptr ? shell : "/bin/sh");
  command.arg("-l").arg("-i").arg("-c").arg(std::string(kCaptureCommand));
  // The shell may start helpers of its own; a deadline kill takes them too.
  command.own_process_group = true;
  const auto output = support::run_process(command, {.deadline = kDeadline});
  if (!output || output->timed_out) return {};
  return parse_login_shell_environment(output->stdout_bytes);
}

}  // namespace

EnvironmentList parse_login_shell_environment(std::string_view output) {
  if (output.size() < kBeginMarker.size()) return {};
  const auto begin = output.find(kBeginMarker);
  if (begin == std::string_view::npos) return {};
  const auto content_start = begin + kBeginMarker.size();
  const auto end = output.find(kEndMarker, content_start);
  if (end == std::string_view::npos) return {};

  EnvironmentList variables;
  std::string_view content = output.substr(content_start, end - content_start);
  while (!content.empty()) {
    const auto nul = content.find('\0');
    const auto entry = content.substr(0, nul);
    content = nul == std::string_view::npos ? std::string_view{} : content.substr(nul + 1);
    const auto equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    const auto name = entry.substr(0, equals);
    if (name == "PATH" || name == "JAVA_HOME") {
      variables.emplace_back(std::string(name), std::string(entry.substr(equals + 1)));
    }
  }
  return variables;
}

namespace detail {

EnvironmentList login_shell_environment() {
  auto cache = login_shell_cache().lock();  // a poisoned cache keeps its content
  for (;;) {
    const auto generation = discovery_cache::current();
    if (*cache && (*cache)->generation == generation) return (*cache)->variables;
    auto variables = capture();
    if (discovery_cache::current() == generation) {
      *cache = CachedEnvironment{generation, variables};
      return variables;
    }
  }
}

}  // namespace detail
}  // namespace quorvanta::process_environment
