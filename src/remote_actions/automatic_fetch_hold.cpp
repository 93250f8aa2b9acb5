#include "remote_actions/automatic_fetch_hold.hpp"

#include <mutex>
#include <unordered_set>

namespace quorvanta::remote_actions {
namespace {

// The repositories whose automatic fetch runs now, by common Git directory.
struct Running {
  std::mutex mutex;
  std::unordered_set<std::string> repositories;
};

Running& running() {
  static Running registry;
  return registry;
}

std::string key_of(const std::filesystem::path& common_directory) {
  std::error_code error;
  const auto canonical = std::filesystem::weakly_canonical(common_directory, error);
  return (error ? common_directory.lexically_normal() : canonical).native();
}

}  // namespace

std::optional<AutomaticFetchHold> AutomaticFetchHold::take(
    const std::filesystem::path& common_directory) {
  auto key = key_of(common_directory);
  auto& registry = running();
  std::lock_guard lock(registry.mutex);
  if (!registry.repositories.insert(key).second) return std::nullopt;
  return AutomaticFetchHold(std::move(key));
}

AutomaticFetchHold::AutomaticFetchHold(AutomaticFetchHold&& other) noexcept
    : key_(std::move(other.key_)) {
  other.key_.clear();
}

AutomaticFetchHold::~AutomaticFetchHold() {
  if (key_.empty()) return;
  auto& registry = running();
  std::lock_guard lock(registry.mutex);
  registry.repositories.erase(key_);
}

}  // namespace quorvanta::remote_actions
