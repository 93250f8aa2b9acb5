#include "working_tree/status_reader_choice.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "support/files.hpp"
#include "support/utf8.hpp"

namespace quorvanta::working_tree::status {
namespace {

namespace fs = std::filesystem;

// The Git directory of a working tree: `.git` itself, or the directory a
// `.git` file names ("gitdir: <path>", relative to the working tree).
std::optional<fs::path> git_directory_of(const fs::path& worktree) {
  const auto dot_git = worktree / ".git";
  std::error_code error;
  if (fs::is_directory(dot_git, error)) return dot_git;
  const auto text = support::files::read_head(dot_git, 4096);
  if (!text) return std::nullopt;
  const std::string line = text->substr(0, text->find('\n'));
  constexpr std::string_view kPrefix = "gitdir: ";
  if (!line.starts_with(kPrefix)) return std::nullopt;
  fs::path named(std::string(support::utf8::trim(std::string_view(line).substr(kPrefix.size()))));
  return named.is_relative() ? worktree / named : named;
}

}  // namespace

std::optional<std::uint32_t> index_entry_count(const fs::path& repository) {
  if (std::getenv("GIT_INDEX_FILE") != nullptr || std::getenv("GIT_DIR") != nullptr) {
    return std::nullopt;
  }
  const auto git_directory = git_directory_of(repository);
  if (!git_directory) return std::nullopt;
  const auto head = support::files::read_head(*git_directory / "index", 12);
  if (!head || head->size() < 12) return std::nullopt;
  std::array<unsigned char, 12> header{};
  std::copy(head->begin(), head->end(), header.begin());
  // "DIRC", a version, then the entry count, all big-endian.
  if (header[0] != 'D' || header[1] != 'I' || header[2] != 'R' || header[3] != 'C') {
    return std::nullopt;
  }
  return (std::uint32_t{header[8]} << 24) | (std::uint32_t{header[9]} << 16) |
         (std::uint32_t{header[10]} << 8) | std::uint32_t{header[11]};
}

}  // namespace quorvanta::working_tree::status
