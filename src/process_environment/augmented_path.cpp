/*
 * Builds one search path from the login shell's PATH, this process's PATH, per-user and Git
 * install directories and a fixed list, in that order, and caches it. augmented_path returns the
 * cached text while its generation is current and otherwise calls build under the cache lock.
 */
#include <cstdlib>

#include "process_environment/detail/login_shell.hpp"
#include "process_environment/discovery_cache.hpp"
#include "process_environment/process_environment.hpp"
#include "support/path_components.hpp"
#include "support/poisonable_mutex.hpp"
#include "support/search_path.hpp"

namespace quorvanta::process_environment {
namespace {

struct CachedPath {
  std::uint64_t generation;
  std::string value;
};
// Never destroyed: a Git run still starting while the process ends finds it.
support::PoisonableMutex<std::optional<CachedPath>>& augmented_path_cache() {
  static auto* const lasting = new support::PoisonableMutex<std::optional<CachedPath>>();
  return *lasting;
}

constexpr std::string_view kFixedDirectories[] = {"/opt/homebrew/bin", "/usr/local/bin",
                                                  "/opt/local/bin", "/usr/bin", "/bin"};

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to an empty text still counts as set; a missing one gives nullopt.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The first occurrence keeps its place, so sources added earlier win a program lookup. Entries are
// compared by path components, not as raw text.
void append_new(std::vector<std::string>& entries, std::string entry) {
  for (const auto& existing : entries) {
    if (support::same_components(existing, entry)) return;
  }
  entries.push_back(std::move(entry));
}

std::string joined(const std::filesystem::path& base, std::string_view relative) {
  return (base / relative).native();
}

std::string build() {
  std::vector<std::string> entries;
  for (const auto& [name, value] : detail::login_shell_environment()) {
    if (name != "PATH") continue;
    entries = support::split_search_path(value);  // repeats within the login PATH stay
    break;
  }

  const auto own_path = environment("PATH");
  if (own_path) {
    for (auto& entry : support::split_search_path(*own_path)) append_new(entries, std::move(entry));
  }

  auto home = environment("HOME");
  if (!home) home = environment("USERPROFILE");
  if (home) {
    for (std::string_view relative : {".local/bin", ".cargo/bin", "AppData/Local/Programs/Git/cmd",
                                      "AppData/Local/Programs/Git/bin"}) {
      append_new(entries, joined(*home, relative));
    }
  }
  for (const char* variable : {"ProgramFiles", "ProgramFiles(x86)"}) {
    if (const auto program_files = environment(variable)) {
      append_new(entries, joined(*program_files, "Git/cmd"));
      append_new(entries, joined(*program_files, "Git/bin"));
    }
  }
  for (const auto directory : kFixedDirectories) append_new(entries, std::string(directory));

  auto value = support::join_search_path(entries);
  // When the entries cannot be joined, the added directories are dropped and the process's own
  // PATH is used unchanged, or an empty text if it has none.
  if (!value) return own_path.value_or("");
  return std::move(*value);
}

}  // namespace

std::string augmented_path() {
  // Held while build runs, so concurrent callers wait for one result. The login shell's lock is
  // taken inside this one, and that order must be kept.
  auto cache = augmented_path_cache().lock();  // a poisoned cache keeps its content
  for (;;) {
    const auto generation = discovery_cache::current();
    if (*cache && (*cache)->generation == generation) return (*cache)->value;
    auto value = build();
    // Stored only if the counter did not move during the build. If it was 4 before and is 5 now,
    // the value is dropped and built again under 5.
    if (discovery_cache::current() == generation) {
      *cache = CachedPath{generation, value};
      return value;
    }
  }
}

}  // namespace quorvanta::process_environment
