/*
 * Runs Git for its output and cuts that output into items. Text meant as a single value or as
 * lines goes through read_output and split_lines; file names go through read_paths, which works on
 * the raw NUL-separated bytes.
 */
#include "stash_actions/git_reads.hpp"

#include <unordered_set>

#include "git_command/git_command.hpp"

namespace quorvanta::stash_actions::detail {

std::expected<std::string, RepositoryError> read_output(const std::filesystem::path& repository,
                                                        const std::vector<std::string>& arguments) {
  auto output = git_command::checked_output_with_env(repository, arguments, {});
  if (!output) return std::unexpected(std::move(output.error()));
  return git_command::normalize_interactive_output(output->stdout_bytes);
}

std::vector<std::string> split_nul(std::string_view bytes) {
  std::vector<std::string> items;
  while (!bytes.empty()) {
    const auto end = bytes.find('\0');
    // Without a further NUL the end is npos and substr takes the rest, so an unterminated last
    // item is kept: "a", NUL, "b" gives both.
    const auto item = bytes.substr(0, end);
    if (!item.empty()) items.emplace_back(item);
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return items;
}

std::expected<std::vector<std::string>, RepositoryError> read_paths(
    const std::filesystem::path& repository,
    const std::vector<std::vector<std::string>>& listings) {
  std::vector<std::string> paths;
  std::unordered_set<std::string> seen;
  for (const auto& arguments : listings) {
    // Takes the raw bytes instead of calling read_output, whose trimming could remove white space
    // that belongs to a file name.
    auto output = git_command::checked_output_with_env(repository, arguments, {});
    if (!output) return std::unexpected(std::move(output.error()));
    for (auto& path : split_nul(output->stdout_bytes)) {
      // The set gets its own copy before the string is moved into the list, so the insertion must
      // stay first.
      if (seen.insert(path).second) paths.push_back(std::move(path));
    }
  }
  return paths;
}

std::vector<std::string> without_directories(const std::filesystem::path& worktree,
                                             std::vector<std::string> paths) {
  std::erase_if(paths, [&worktree](const std::string& path) {
    std::error_code error;
    // symlink_status does not follow links, so a link to a directory stays in the list. A deleted
    // file is not a directory either and stays too.
    return std::filesystem::symlink_status(worktree / path, error).type() ==
           std::filesystem::file_type::directory;
  });
  return paths;
}

// The views point into the given text, which must outlive them. Blank lines are kept, but a final
// line feed adds none: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace quorvanta::stash_actions::detail
