#pragma once
// Reads that answer within a bound. Git opens what it reads without asking
// what it is, so a FIFO among a repository's ignore or attribute files holds
// a read for good. These runs lead their own process group: past the bound
// the group is killed and the read is reported as stalled, naming the file
// that stalls it when one is known (stalling_files.hpp). The bound is short
// when such a file is known, and otherwise only a backstop far beyond any
// read's own time.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git_command/git_command.hpp"

namespace quorvanta::git_command {

inline constexpr std::chrono::milliseconds kStallSuspectedBound{10'000};
inline constexpr std::chrono::milliseconds kReadBackstopBound{300'000};
// The bound on every Git run the program makes on its own, the upkeep's
// included: seconds, far beyond what a read of a repository on a local disk
// takes, so that a stuck one pauses its repository soon.
inline constexpr std::chrono::milliseconds kOwnWorkBound{15'000};

// kOwnWorkBound, or the milliseconds QUORVANTA_OWN_WORK_BOUND_MS names (a
// test's shorter bound).
std::chrono::milliseconds own_work_bound();

// "Git status did not answer within 10 s and was stopped: <reason>".
std::string stalled_read_text(std::string_view command, std::chrono::milliseconds bound,
                              const std::optional<std::string>& reason);

// The bound of a run started now: own_work_bound on the program's own work;
// none on a user's action, which may take as long as the user lets it.
std::optional<std::chrono::milliseconds> run_bound();

// The refusal of a run that ran into its bound, naming `suspect` or else the
// file of the repository's it waited on, when one is found. On the program's
// own work it pauses the repository with that text (paused_repositories.hpp).
RepositoryError stalled_run(const std::filesystem::path& repository, std::string_view command,
                            std::chrono::milliseconds bound,
                            const std::optional<std::string>& suspect = std::nullopt);

// What every run the program makes on its own takes before it starts: it is
// declined at once while the repository is paused, or when a file the read
// could wait on is found (which pauses it); otherwise it gets own_work_bound,
// past which its group is killed and the repository paused, unless it talks
// to a remote (`git_command_name` a fetch or listing), which keeps its own.
std::expected<void, RepositoryError> hold_to_own_bound(support::ProcessSpec& command,
                                                       const std::filesystem::path& repository,
                                                       std::string_view git_command_name);

// As output_with_env, and past `bound` (when there is one) the run's process
// group is killed and the run refused with stalled_read_text, naming
// `suspect` or else the file of the repository's it would wait on, if known.
std::expected<ProcessOutput, RepositoryError> output_within(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    const EnvironmentPairs& environment, std::optional<std::chrono::milliseconds> bound,
    const std::optional<std::string>& suspect = std::nullopt);

// As output_with_env without pairs, within the bound; a stalled read is
// refused with stalled_read_text. `suspect` names a file the caller already
// found the read may wait on; otherwise the repository's files are looked at.
std::expected<ProcessOutput, RepositoryError> bounded_output(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    const std::optional<std::string>& suspect = std::nullopt);

// As bounded_output, and a run that failed is Git's failure with its output.
std::expected<ProcessOutput, RepositoryError> bounded_checked_output(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    const std::optional<std::string>& suspect = std::nullopt);

}  // namespace quorvanta::git_command
