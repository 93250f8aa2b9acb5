#pragma once
// The frame every hosting command goes through: its arguments are checked in
// a fixed order (the provider first, where there is one, then the repository,
// then the rest), each with a fixed message and before any `gh` starts; then
// the job runs on the pool thread the command already occupies. The job's
// message is answered as it stands: it is written for the user already, so
// none of the Git-oriented enrichment of run_blocking applies. A job that
// ends abnormally answers the command's own "Could not ..." sentence.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "commands/frame.hpp"
#include "commands/registry.hpp"
#include "support/json.hpp"

namespace quorvanta::commands {

using HostingJob = std::move_only_function<std::expected<Json, std::string>()>;

// Runs the command's checks, then its job.
template <typename Prepare>
requires std::is_invocable_r_v<std::expected<HostingJob, std::string>, Prepare> Answer
hosting_command(std::string_view failed_job_sentence, Prepare&& prepare) {
  auto job = std::forward<Prepare>(prepare)();
  if (!job) return std::unexpected(std::move(job.error()));
  try {
    return (*job)();
  } catch (...) {
    return std::unexpected(std::string(failed_job_sentence));
  }
}

}  // namespace quorvanta::commands
