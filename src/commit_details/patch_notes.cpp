/*
 * Finds out, through `git check-attr`, which paths name a diff or filter driver that is among the
 * repository's replaced drivers. Both entry points fetch those drivers first and skip check-attr
 * when there is nothing to match. The answer is a flat list walked in steps of three: path,
 * attribute, value. One entry point returns the matching paths, the other the notes for a patch. A
 * failed read is logged and returns an empty list, which a caller cannot tell from no match.
 */
#include "commit_details/patch_notes.hpp"

#include "app_diagnostics/app_diagnostics.hpp"
#include "git_command/automatic_settings.hpp"
#include "git_command/git_command.hpp"
#include "read_only_git/decline_reason.hpp"
#include "support/nul_separated.hpp"

namespace quorvanta::commit_details::patch {
namespace {

// A driver an attribute names: any value but Git's set, unset and unspecified.
bool names_driver(std::string_view value) {
  return value != "set" && value != "unset" && value != "unspecified";
}

// Flags are enough because a note speaks for the whole patch: one match on either path of a rename
// sets it.
struct DriversInUse {
  bool textconv = false;
  bool clean = false;
};

// `git check-attr -z` answers `<path> NUL <attribute> NUL <value> NUL` per pair.
DriversInUse drivers_in_use(std::string_view listing,
                            const git_command::ReplacedDrivers& replaced) {
  DriversInUse found;
  const auto fields = support::nul_separated(listing);
  // Testing `at + 2` drops an incomplete triple at the end and, unlike `size() - 2`, cannot wrap
  // around on a short list.
  for (std::size_t at = 0; at + 2 < fields.size(); at += 3) {
    const auto& attribute = fields[at + 1];
    const auto& value = fields[at + 2];
    if (!names_driver(value)) continue;
    // The attribute picks the set to search, since a diff driver and a filter may share a name.
    if (attribute == "diff" && replaced.textconv.contains(value)) found.textconv = true;
    if (attribute == "filter" && replaced.clean.contains(value)) found.clean = true;
  }
  return found;
}

}  // namespace

std::vector<std::string> paths_without_clean_filter(const std::filesystem::path& repository,
                                                    const std::vector<std::string_view>& paths) {
  const auto replaced = git_command::automatic_run_settings(repository).replaced;
  if (replaced.clean.empty() || paths.empty()) return {};
  // Paths go in through standard input, each closed by a NUL as `-z` expects, so a long list meets
  // no limit on argument length and a name may hold a line feed.
  std::string input;
  for (const auto path : paths) {
    input.append(path);
    input.push_back('\0');
  }
  const std::vector<std::string> arguments{"check-attr", "-z", "--stdin", "filter"};
  auto listing = git_command::output_with_stdin(repository, arguments, input);
  if (!listing || !listing->status.success()) {
    // A run that gave no listing has an error with its own detail; one that merely exited with a
    // failure gets a fixed text.
    const auto reason = read_only_git::decline_reason(
        listing ? std::string_view("check-attr failed") : std::string_view(listing.error().detail()));
    app_diagnostics::log("clean_filter_paths_unread", "paths=unknown" + reason);
    return {};
  }
  std::vector<std::string> found;
  const auto fields = support::nul_separated(listing->stdout_bytes);
  for (std::size_t at = 0; at + 2 < fields.size(); at += 3) {
    // Only `filter` was asked for, so the attribute field needs no test here.
    if (names_driver(fields[at + 2]) && replaced.clean.contains(fields[at + 2])) {
      found.emplace_back(fields[at]);
    }
  }
  return found;
}

std::vector<std::string> skipped_program_notes(const std::filesystem::path& repository,
                                               const std::vector<std::string_view>& paths,
                                               ComparedSides sides) {
  auto replaced = git_command::automatic_run_settings(repository).replaced;
  // Clean filters act on working-tree content on its way into Git, so they do not matter between
  // two stored sides. Clearing them before the test below also spares the check-attr run when no
  // textconv is left.
  if (sides == ComparedSides::Stored) {
    replaced.clean.clear();
  }
  if (replaced.empty() || paths.empty()) return {};
  // The "--" ends the attribute names; what follows is read as paths.
  std::vector<std::string> arguments{"check-attr", "-z", "diff", "filter", "--"};
  for (const auto path : paths) arguments.emplace_back(path);
  const auto listing = git_command::run_stdout_bytes(repository, arguments);
  if (!listing) {
    app_diagnostics::log("patch_notes_unread",
                         "notes=unknown" + read_only_git::decline_reason(listing.error().detail()));
    return {};
  }
  const auto found = drivers_in_use(*listing, replaced);
  std::vector<std::string> notes;
  if (found.textconv) notes.emplace_back(kShownWithoutTextconv);
  if (found.clean) notes.emplace_back(kComparedWithoutCleanFilter);
  return notes;
}

}  // namespace quorvanta::commit_details::patch
