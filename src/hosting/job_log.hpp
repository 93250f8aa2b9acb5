#pragma once
// The end of one job's log: `gh run view --log`, whose output may run to
// megabytes, read to its end while only its last 64 KiB are kept.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "hosting/gh_runner.hpp"
#include "hosting/records.hpp"

namespace quorvanta::hosting {

// `gh run view <run> --job <job> --log --repo <repository>` under its own
// 40-second deadline; never fails for the log's size.
std::expected<HostingRunLog, std::string> run_gh_job_log(const std::filesystem::path& gh,
                                                         const std::string& repository,
                                                         std::uint64_t run_id, std::uint64_t job_id,
                                                         const GhRunLimits& limits = {});

}  // namespace quorvanta::hosting
