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

void apply_output_format(support::ProcessSpec& command, std::span<const std::string> from_name) {
  for (const auto& [key, value] : output_format_settings(from_name)) {
    command.arg("-c").arg(std::string(key) + "=" + std::string(value));
  }
}

}  // namespace quorvanta::git_command
