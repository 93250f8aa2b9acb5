#pragma once
// Runs of the program's own work are judged by their progress, never by a
// clock. Git opens what it reads without asking what it is, so a FIFO among
// a repository's files holds a read for good; a read of a large history on a
// busy machine only takes long. Such a run leads its own process group, and
// once the whole group made no progress for a few seconds (no CPU time, no
// reads or writes, nothing running or waiting on the disk) it is stopped, and
// the file it waited on is named. Nothing is searched before a run.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git_command/git_command.hpp"

namespace quorvanta::git_command {

// How long a run of the program's own work may make no progress at all.
inline constexpr std::chrono::milliseconds kNoProgressWindow{5'000};

// kNoProgressWindow, or the shorter milliseconds QUORVANTA_NO_PROGRESS_WINDOW_MS
// names (a test's shorter window).
std::chrono::milliseconds no_progress_window();

// "Git status made no progress and was stopped: <reason>".
std::string stuck_run_text(std::string_view command, const std::optional<std::string>& reason);

// The refusal of a run stopped as stuck, naming the file it waited on (or
// else the one a search of the repository finds), as the repository's pause
// gives it when it is paused (paused_repositories.hpp).
// `suspect` is a reason the caller already knows the read may wait for.
RepositoryError stuck_run(const std::filesystem::path& repository, std::string_view command,
                          const std::optional<std::string>& waited_on,
                          const std::optional<std::string>& suspect = std::nullopt);

// What every run the program makes on its own takes before it starts: while
// the repository is paused, automatic work is declined at once; otherwise the
// run gets the no-progress rule, and a stuck run pauses the repository's
// automatic work naming the file it waited on. A run that talks to a remote
// (`git_command_name` a fetch or listing) counts a wait on its connection as
// progress; the remote's own limits hold it.
std::expected<void, RepositoryError> hold_to_no_progress_rule(support::ProcessSpec& command,
                                                              const std::filesystem::path& repository,
                                                              std::string_view git_command_name);

// The runner under output_with_env: `git -C <repository> <arguments>` to its
// end; a run stopped as stuck is refused with stuck_run. The program's own
// runs carry the no-progress rule; `watch_user_read` gives it to a user's
// read too (without pausing anything), which would otherwise wait as long as
// Git does.
std::expected<ProcessOutput, RepositoryError> output_within(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    const EnvironmentPairs& environment, bool watch_user_read,
    const std::optional<std::string>& suspect = std::nullopt);

// As output_with_env, and a user's read is held to the rule too. `suspect`
// names what the caller already found the read may wait on.
std::expected<ProcessOutput, RepositoryError> bounded_output(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    const std::optional<std::string>& suspect = std::nullopt);

// As bounded_output, and a run that failed is Git's failure with its output.
std::expected<ProcessOutput, RepositoryError> bounded_checked_output(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    const std::optional<std::string>& suspect = std::nullopt);

}  // namespace quorvanta::git_command
