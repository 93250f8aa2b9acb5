#include "repository/worktree_list.hpp"

#include <optional>

#include "repository/path_parts.hpp"
#include "support/utf8.hpp"

namespace quorvanta::repository {
namespace {

constexpr std::string_view kUnexpectedOutput = "unexpected worktree list output";
constexpr std::string_view kBranchPrefix = "refs/heads/";

// The rest of the line after `prefix`, when the line begins with it.
std::optional<std::string_view> after(std::string_view line, std::string_view prefix) {
  if (!line.starts_with(prefix)) return std::nullopt;
  return line.substr(prefix.size());
}

// The last component when it is a plain, valid UTF-8 name; otherwise the whole path as text.
std::string worktree_name(const std::filesystem::path& path) {
  if (auto name = last_name(path); name && support::utf8::is_valid(*name)) return *name;
  return support::utf8::path_text(path);
}

WorktreeSummary opened_record(std::string_view path) {
  WorktreeSummary record;
  record.path = std::filesystem::path(std::string(path));
  record.name = worktree_name(record.path);
  return record;
}

void read_attribute(WorktreeSummary& record, std::string_view line) {
  if (auto head = after(line, "HEAD ")) {
    record.head = support::utf8::decode_lossy(*head);
  } else if (auto branch = after(line, "branch ")) {
    if (branch->starts_with(kBranchPrefix)) branch->remove_prefix(kBranchPrefix.size());
    record.branch = support::utf8::decode_lossy(*branch);
  } else if (line == "detached") {
    record.detached = true;
  } else if (line == "prunable" || line.starts_with("prunable ")) {
    record.prunable = true;
  } else if (line == "bare") {
    record.bare = true;
  }
  // Anything else, such as "locked" with or without a reason, says nothing we keep.
}

}  // namespace

std::expected<std::vector<WorktreeSummary>, RepositoryError> parse_worktree_list(
    std::string_view text, ListingSeparator separator) {
  const char end_of_line = separator == ListingSeparator::Nul ? '\0' : '\n';
  std::vector<WorktreeSummary> records;
  std::optional<WorktreeSummary> open;
  auto close = [&] {
    if (open) records.push_back(std::move(*std::exchange(open, std::nullopt)));
  };

  while (!text.empty()) {
    const auto end = text.find(end_of_line);
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (separator == ListingSeparator::LineFeed && line.ends_with('\r')) line.remove_suffix(1);

    if (line.empty()) {
      close();
    } else if (auto path = after(line, "worktree ")) {
      close();
      open = opened_record(*path);
    } else if (!open) {
      return std::unexpected(RepositoryError::git_failed(std::string(kUnexpectedOutput)));
    } else {
      read_attribute(*open, line);
    }
  }
  close();
  return records;
}

}  // namespace quorvanta::repository
