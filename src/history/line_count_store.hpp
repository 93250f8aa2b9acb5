#pragma once
// Line counts kept on disk between runs of the program: one file per
// repository (its common Git directory) and count digest (count_attributes.hpp)
// in a private folder of the user's cache directory. A commit's counts do not
// change while the digest holds, so a file is never stale, only incomplete.
//
// A file is a header naming its repository and digest, one line per commit
// ("<id> <added> <deleted>", oldest first) and a closing line with the number
// of entries and a checksum of them. A file that does not read back whole
// (cut short, another version, another repository's) is declined, the reason
// logged, and replaced by the next write.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "history/cli_commits.hpp"

namespace quorvanta::history {

struct KeptCount {
  std::string id;
  LineCounts counts;
  friend bool operator==(const KeptCount&, const KeptCount&) = default;
};

struct LineCountStoreLimits {
  // One repository's file; the oldest entries go first.
  std::size_t file_bytes = 4u << 20;
  // All files of the folder; the least recently written files go first.
  std::size_t folder_bytes = 32u << 20;
};

// The kept counts of one file, or why it was declined.
std::expected<std::vector<KeptCount>, std::string> parse_line_count_file(std::string_view bytes,
                                                                         std::string_view file_key);
std::string write_line_count_file(std::span<const KeptCount> counts, std::string_view file_key);

class LineCountStore {
 public:
  explicit LineCountStore(std::filesystem::path folder, LineCountStoreLimits limits = {})
      : folder_(std::move(folder)), limits_(limits) {}

  // The counts kept for the repository under the digest, oldest first; empty
  // when there is no file or it was declined (the reason is logged).
  [[nodiscard]] std::vector<KeptCount> read(const std::filesystem::path& common_directory,
                                            std::string_view digest) const;

  // Adds the counts to the repository's file as its newest entries (an entry
  // for the same commit moves to the end), keeps the file and the folder
  // within their bounds, and writes through a temporary sibling.
  std::expected<void, std::string> add(const std::filesystem::path& common_directory,
                                       std::string_view digest, std::span<const KeptCount> counts) const;

  [[nodiscard]] std::filesystem::path file_of(const std::filesystem::path& common_directory,
                                              std::string_view digest) const;
  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

 private:
  void keep_folder_within_bound(const std::filesystem::path& written) const;

  std::filesystem::path folder_;
  LineCountStoreLimits limits_;
};

}  // namespace quorvanta::history
