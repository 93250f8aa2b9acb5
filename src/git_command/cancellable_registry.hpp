#pragma once
// CANCELLABLE_OPERATIONS: the process-wide registry of running cancellable Git
// runs, keyed by (repository text, operation-log entry id). A cancel only sets
// the run's flag; the waiting run notices it at its next poll and stops Git.
// Repository texts are compared exactly.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace quorvanta::git_command {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Registers a fresh flag under the key, replacing any flag registered there.
CancelFlag register_cancellable_operation(const std::filesystem::path& repository,
                                          std::uint64_t id);
void unregister_cancellable_operation(const std::filesystem::path& repository, std::uint64_t id);

// Flags the run registered under (repository, id); true when there was one.
bool cancel_cancellable_operation(const std::filesystem::path& repository, std::uint64_t id);
// Flags every run registered for the repository; true when there was at least one.
bool cancel_cancellable_operations(const std::filesystem::path& repository);

}  // namespace quorvanta::git_command
