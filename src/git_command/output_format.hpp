#pragma once
// The output options of every Git run, decided in one place, so that what
// the program parses never depends on how the user likes Git's output to
// look (their ~/.gitconfig, the system's, the repository's).
//
// Every run: text in UTF-8 (i18n.logOutputEncoding, which blame, log, show,
// reflog, rev-list and stash listings follow), and commit messages recorded
// as UTF-8, the encoding the program hands them over in
// (i18n.commitEncoding).
//
// Reads (the Git commands whose output the program parses): no colour, no
// signatures or decorations added to a log, Git's default path quoting
// ("core.quotePath"), "a/" and "b/" prefixes from the repository's root,
// Git's default hunk joining and rename detection, so that the same change
// reads the same wherever it is shown. A write (commit, merge, stash push,
// rebase …) keeps the user's diff settings: Git's merges read them too.
//
// The environment of those reads, and of `apply` (which stages and discards
// hunks and lines read from them), leaves out the variables of git(1) that
// change what Git prints: the context and program of a diff, ellipses after
// shortened ids. No run's environment keeps those that
// change how Git takes a pathspec: the program's paths are literal. Those that choose the repository (GIT_DIR,
// GIT_WORK_TREE, GIT_INDEX_FILE, GIT_OBJECT_DIRECTORY and their kin), which
// objects it shows (replace refs), whose notes are the user's and what Git
// writes keep Git's meaning.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/process.hpp"

namespace quorvanta::git_command {

using ConfigPair = std::pair<std::string_view, std::string_view>;

// The settings for a run whose arguments, from Git's command name on, are
// `from_name` (`stash list` is a read, `stash push` a write).
std::vector<ConfigPair> output_format_settings(std::span<const std::string> from_name);

// The variables left out of such a run's environment.
std::span<const std::string_view> output_variables(std::span<const std::string> from_name);

// Adds the settings to `command` as `-c` options (before its `-C` and
// arguments), where they win over every configuration file, and leaves the
// variables out of its environment.
void apply_output_format(support::ProcessSpec& command, std::span<const std::string> from_name);

}  // namespace quorvanta::git_command
