/*
 * Builds a list of changed files with line counts from two runs of git diff between the same
 * commits. One run gives the counts per path, the other the status letters and paths, and
 * parse_file_preview joins them on the new path. Both runs use -z, so paths arrive unquoted and
 * fields end in a NUL byte.
 */
#include "history_actions/file_preview.hpp"

#include <string>
#include <utility>

#include "commit_details/text_fields.hpp"
#include "git_command/git_command.hpp"

namespace quorvanta::history_actions {
namespace {

using commit_details::files::ChangedFile;

constexpr std::string_view kUnexpectedFile = "unexpected Git file preview output";
constexpr std::string_view kUnexpectedRename = "unexpected Git rename preview output";

// A NUL ends a field rather than separating two, so "M", NUL, "a.txt", NUL gives two fields and no
// empty third. Text after the last NUL is kept as a field. The views point into the output, which
// must outlive them.
std::vector<std::string_view> nul_fields(std::string_view output) {
  std::vector<std::string_view> fields;
  while (!output.empty()) {
    const auto end = output.find('\0');
    fields.push_back(output.substr(0, end));
    output = end == std::string_view::npos ? std::string_view{} : output.substr(end + 1);
  }
  return fields;
}

// Git puts a similarity score after the letter, as in R100, so just the start is tested.
bool names_two_paths(std::string_view status) {
  return status.starts_with('R') || status.starts_with('C');
}

Result<std::string> diff_output(const std::filesystem::path& repository, std::string_view listing,
                                std::string_view from, std::string_view to) {
  // The closing "--" makes Git read both names as revisions, even if a file has the same name.
  return git_command::run_stdout(
      repository, {"diff", std::string(listing), "-z", std::string(from), std::string(to), "--"});
}

}  // namespace

Result<ResetFilePreview> parse_file_preview(std::string_view numstat,
                                            std::string_view name_status) {
  // Counts are keyed by the new path, a rename's destination included.
  auto statistics = commit_details::files::parse_numstat(numstat);
  if (!statistics) return std::unexpected(std::move(statistics.error()));

  ResetFilePreview preview;
  const auto fields = nul_fields(name_status);
  for (std::size_t index = 0; index < fields.size();) {
    const auto status = fields[index++];
    ChangedFile file;
    file.status = commit_details::text_field(status);
    if (names_two_paths(status)) {
      // The index already stands past the status. For R100, old, new it is 1 of three fields, and
      // 1 + 2 is not above 3, so both paths are read; with the new path cut off, the output is
      // refused.
      if (index + 2 > fields.size())
        return std::unexpected(git_failure(std::string(kUnexpectedRename)));
      file.old_path = commit_details::path_field(fields[index++]);
      file.path = commit_details::path_field(fields[index++]);
    } else {
      if (index + 1 > fields.size())
        return std::unexpected(git_failure(std::string(kUnexpectedFile)));
      file.path = commit_details::path_field(fields[index++]);
    }
    file.additions = 0;
    file.deletions = 0;
    // Git prints dashes instead of counts for a binary file, and a missing count is taken as zero.
    if (const auto counts = statistics->find(file.path); counts != statistics->end()) {
      file.additions = counts->second.added.value_or(0);
      file.deletions = counts->second.deleted.value_or(0);
    }
    preview.additions += *file.additions;
    preview.deletions += *file.deletions;
    preview.files.push_back(std::move(file));
  }
  return preview;
}

Result<ResetFilePreview> file_preview(const std::filesystem::path& repository,
                                      std::string_view from, std::string_view to) {
  if (from == to) return ResetFilePreview{};
  if (auto checked = refuse_option_like({from, to}); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  auto numstat = diff_output(repository, "--numstat", from, to);
  if (!numstat) return std::unexpected(std::move(numstat.error()));
  auto name_status = diff_output(repository, "--name-status", from, to);
  if (!name_status) return std::unexpected(std::move(name_status.error()));
  return parse_file_preview(*numstat, *name_status);
}

}  // namespace quorvanta::history_actions
