#include "reflog/reflog.hpp"

#include <array>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "git_command/git_command.hpp"
#include "repository/inspection.hpp"
#include "support/decimal.hpp"
#include "support/utf8.hpp"

namespace quorvanta::reflog {
namespace {

constexpr char kSeparator = '\x1f';

RepositoryError failure(std::string_view text) {
  return RepositoryError::git_failed(std::string(text));
}

// Standard output of a successful run, normalised as the runner's text; a
// message Git writes to standard error while succeeding is never a line.
std::expected<std::string, RepositoryError> read_output(const std::filesystem::path& repository,
                                                        const std::vector<std::string>& arguments) {
  auto output = git_command::checked_output_with_env(repository, arguments, {});
  if (!output) return std::unexpected(std::move(output.error()));
  return git_command::normalize_interactive_output(output->stdout_bytes);
}

template <typename Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (const auto line = text.substr(0, end); !line.empty()) visit(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// Each entry's commit subject, read in one run for the listed commits.
std::expected<void, RepositoryError> add_subjects(const std::filesystem::path& repository,
                                                  std::vector<ReflogEntry>& entries) {
  if (entries.empty()) return {};
  std::vector<std::string> arguments = {"log", "--no-walk=unsorted", "-z", "--format=%H%x1f%s"};
  for (const auto& entry : entries) arguments.push_back(entry.commit);
  auto output = git_command::checked_output_with_env(repository, arguments, {});
  if (!output) return std::unexpected(std::move(output.error()));
  std::unordered_map<std::string_view, std::string_view> subjects;
  std::string_view rest = output->stdout_bytes;
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    const auto record = rest.substr(0, end);
    if (const auto separator = record.find(kSeparator); separator != std::string_view::npos) {
      subjects.emplace(record.substr(0, separator), record.substr(separator + 1));
    }
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  for (auto& entry : entries) {
    if (const auto found = subjects.find(entry.commit); found != subjects.end()) {
      entry.subject = support::utf8::decode_lossy(found->second);
    }
  }
  return {};
}

// Whether a reference, or a detached HEAD, reaches the commit. Exact at any
// depth, unlike the date-ordered walk of "rev-list --reflog --not --all",
// which stops early where commit dates run backwards and then counts commits
// far down a branch as lost.
std::expected<bool, RepositoryError> reachable(const std::filesystem::path& repository,
                                               const std::string& commit, bool head_detached) {
  const auto containing = read_output(
      repository, {"for-each-ref", "--count=1", "--format=%(refname)", "--contains", commit});
  if (!containing) return std::unexpected(containing.error());
  if (!support::utf8::trim(*containing).empty()) return true;
  if (!head_detached) return false;
  auto output = git_command::output_with_env(repository, {"merge-base", "--is-ancestor", commit, "HEAD"}, {});
  if (!output) return std::unexpected(std::move(output.error()));
  if (output->status.code == 0 || output->status.code == 1) return output->status.code == 0;
  return std::unexpected(failure(support::utf8::trim(output->stderr_bytes)));
}

}  // namespace

void to_json(Json& json, const ReflogEntry& entry) {
  json = Json::object();
  json["selector"] = entry.selector;
  json["commit"] = entry.commit;
  json["shortCommit"] = entry.short_commit;
  json["message"] = entry.message;
  json["createdAt"] = entry.created_at;
  json["subject"] = entry.subject;
}

std::expected<ReflogEntry, RepositoryError> parse_reflog_entry(std::string_view line) {
  std::array<std::string_view, 5> fields{};
  for (std::size_t index = 0; index + 1 < fields.size(); ++index) {
    const auto end = line.find(kSeparator);
    fields[index] = line.substr(0, end);
    if (end == std::string_view::npos) {
      line = {};
      break;
    }
    line.remove_prefix(end + 1);
  }
  fields[4] = line;
  if (fields[0].empty() || fields[1].empty() || fields[2].empty()) {
    return std::unexpected(failure("invalid reflog entry"));
  }
  const auto created_at = support::decimal::parse_unsigned(fields[3]);
  if (!created_at) return std::unexpected(failure("invalid reflog timestamp"));
  return ReflogEntry{std::string(fields[0]), std::string(fields[1]), std::string(fields[2]),
                     std::string(fields[4]), *created_at, {}};
}

std::expected<std::vector<ReflogEntry>, RepositoryError> list_reflog(
    const std::filesystem::path& path) {
  const auto summary = repository::open_repository(path);
  if (!summary) return std::unexpected(summary.error());
  if (std::holds_alternative<repository::UnbornHead>(summary->head)) return {};

  const auto lost = read_output(summary->path, {"rev-list", "--reflog", "--not", "--all"});
  if (!lost) return std::unexpected(lost.error());
  std::unordered_set<std::string> candidates;
  for_each_line(*lost, [&candidates](std::string_view line) { candidates.emplace(line); });
  if (candidates.empty()) return {};

  const auto listing =
      read_output(summary->path, {"reflog", "show", "--all", "-n", std::to_string(kReflogLinesRead),
                                  "--format=%gD\x1f%H\x1f%h\x1f%ct\x1f%gs"});
  if (!listing) return std::unexpected(listing.error());
  std::vector<ReflogEntry> parsed;
  std::optional<RepositoryError> failed;
  for_each_line(*listing, [&](std::string_view line) {
    if (failed) return;
    auto entry = parse_reflog_entry(line);
    if (!entry) {
      failed = std::move(entry.error());
      return;
    }
    parsed.push_back(std::move(*entry));
  });
  if (failed) return std::unexpected(std::move(*failed));

  const bool head_detached = std::holds_alternative<repository::DetachedHead>(summary->head);
  std::vector<ReflogEntry> entries;
  for (auto& entry : parsed) {
    if (entries.size() == kMaxEntries) break;
    if (candidates.erase(entry.commit) == 0) continue;
    const auto kept = reachable(summary->path, entry.commit, head_detached);
    if (!kept) return std::unexpected(kept.error());
    if (!*kept) entries.push_back(std::move(entry));
  }
  if (auto named = add_subjects(summary->path, entries); !named) {
    return std::unexpected(std::move(named.error()));
  }
  return entries;
}

}  // namespace quorvanta::reflog
