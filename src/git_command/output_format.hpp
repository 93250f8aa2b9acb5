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

// Adds them to `command` as `-c` options (before its `-C` and arguments);
// given on the command line, they win over every configuration file.
void apply_output_format(support::ProcessSpec& command, std::span<const std::string> from_name);

}  // namespace quorvanta::git_command
