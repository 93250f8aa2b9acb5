#include "git_command/output_format.hpp"

#include <algorithm>
#include <array>

namespace quorvanta::git_command {
namespace {

constexpr std::array<ConfigPair, 2> kEveryRun{{
    {"i18n.logOutputEncoding", "UTF-8"},
    {"i18n.commitEncoding", "UTF-8"},
}};

// Git's defaults for what a read prints. `format.pretty` cannot be unset
// from the command line: every log-family read names its own format.
constexpr std::array<ConfigPair, 12> kReads{{
    {"color.ui", "never"},
    {"color.diff", "never"},
    {"core.quotePath", "true"},
    {"log.showSignature", "false"},
    {"log.decorate", "false"},
    {"diff.noprefix", "false"},
    {"diff.mnemonicPrefix", "false"},
    {"diff.relative", "false"},
    {"diff.interHunkContext", "0"},
    {"diff.suppressBlankEmpty", "false"},
    {"diff.renames", "true"},
    {"status.renames", "true"},
}};

constexpr std::array<std::string_view, 22> kReadCommands{
    "blame",     "branch",    "cat-file",   "describe", "diff",     "diff-files",
    "diff-index", "diff-tree", "for-each-ref", "grep",  "log",      "ls-files",
    "ls-tree",   "name-rev",  "range-diff", "reflog",   "rev-list", "rev-parse",
    "shortlog",  "show",      "status",     "tag"};

// Of git(1)'s variables, those that change what a read prints. Left as Git
// means them: GIT_PAGER (no pager on a pipe), GIT_FLUSH (when, not what, Git
// writes), GIT_TRACE* (standard error or a file, never the output read),
// GIT_REDIRECT_* (Windows only), GIT_MERGE_VERBOSITY and GIT_REFLOG_ACTION
// (writes), the repository's choice and its replace refs, and the notes refs
// (GIT_NOTES_REF chooses the user's notes, which a commit's details show as
// core.notesRef does; no read prints the notes GIT_NOTES_DISPLAY_REF adds to
// Git's own formats).
constexpr std::array<std::string_view, 9> kOutputVariables{
    "GIT_DIFF_OPTS",            // the lines of context of every diff
    "GIT_EXTERNAL_DIFF",        // a program that writes the diff instead of Git
    "GIT_DIFF_PATH_COUNTER",    // set by Git for that program alone
    "GIT_DIFF_PATH_TOTAL",      // set by Git for that program alone
    "GIT_PRINT_SHA1_ELLIPSIS",  // "..." after shortened ids
    // How Git takes a pathspec: the program names its paths as
    // ":(literal)<path>" on every run, read or write.
    "GIT_LITERAL_PATHSPECS",    // the magic would be part of the name
    "GIT_GLOB_PATHSPECS",       // a name would be a pattern
    "GIT_NOGLOB_PATHSPECS",     // a pattern would be a name
    "GIT_ICASE_PATHSPECS",      // a name would match other files
};
constexpr std::size_t kPathspecVariables = 4;

bool is_read(std::span<const std::string> from_name) {
  if (from_name.empty()) return false;
  const std::string_view name = from_name.front();
  if (name == "stash") {
    // `git stash` alone pushes.
    return from_name.size() > 1 && (from_name[1] == "list" || from_name[1] == "show");
  }
  // `reflog expire` and `delete` write, and print nothing the program reads.
  return std::find(kReadCommands.begin(), kReadCommands.end(), name) != kReadCommands.end();
}

}  // namespace

std::vector<ConfigPair> output_format_settings(std::span<const std::string> from_name) {
  std::vector<ConfigPair> settings(kEveryRun.begin(), kEveryRun.end());
  if (is_read(from_name)) settings.insert(settings.end(), kReads.begin(), kReads.end());
  return settings;
}

std::span<const std::string_view> output_variables(std::span<const std::string> from_name) {
  // `apply` takes the hunks and lines the reads showed.
  const bool applies = !from_name.empty() && from_name.front() == "apply";
  if (is_read(from_name) || applies) return kOutputVariables;
  return std::span(kOutputVariables).last(kPathspecVariables);
}

void apply_output_format(support::ProcessSpec& command, std::span<const std::string> from_name) {
  for (const auto& [key, value] : output_format_settings(from_name)) {
    command.arg("-c").arg(std::string(key) + "=" + std::string(value));
  }
  for (const auto variable : output_variables(from_name)) command.remove_env(std::string(variable));
}

}  // namespace quorvanta::git_command
