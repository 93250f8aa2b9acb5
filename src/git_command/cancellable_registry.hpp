#pragma once
// CANCELLABLE_OPERATIONS: the process-wide registry of running cancellable Git
// runs, keyed by (repository text, operation-log entry id). A cancel only sets
// the run's flag; the waiting run notices it at its next poll and stops Git.
// Repository texts are compared exactly.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace quorvanta::git_command {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct StartedOperation {
  std::optional<std::uint64_t> id;  // none when `start` made no entry
  CancelFlag flag;                   // none without an id
};

// Runs `start`, which makes the run's operation-log entry and answers its id,
// and registers a fresh flag under that id in one step: a cancel sent as soon
// as the entry can be seen waits for the flag and finds it.
StartedOperation start_cancellable_operation(const std::filesystem::path& repository,
                                             const std::function<std::optional<std::uint64_t>()>& start);
void unregister_cancellable_operation(const std::filesystem::path& repository, std::uint64_t id);

// Flags the run registered under (repository, id); true when there was one.
bool cancel_cancellable_operation(const std::filesystem::path& repository, std::uint64_t id);
// Flags every run registered for the repository; true when there was at least one.
bool cancel_cancellable_operations(const std::filesystem::path& repository);

}  // namespace quorvanta::git_command
