#pragma once
// The waiting half of a cancellable run: start Git in its own process group,
// read its output, poll for a cancel, its end and the time limit.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "git_command/cancellable.hpp"
#include "git_command/cancellable_registry.hpp"
#include "repository/repository_error.hpp"
#include "support/process.hpp"

namespace quorvanta::git_command {

struct CancellableWait {
  const std::filesystem::path& repository;
  const std::vector<std::string>& arguments;  // as the slow-run line shows them
  CancelFlag cancel_flag;                     // none when the run is not registered
  std::optional<std::uint64_t> log_id;        // none: no live output
  bool time_limited = false;
};

std::expected<std::string, repository::RepositoryError> wait_for_cancellable_command(
    support::ProcessSpec command, const CancellableWait& run, const CancellableRunLimits& limits);

}  // namespace quorvanta::git_command
