#include "reflog/reflog.hpp"

#include <array>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "git_command/git_command.hpp"
#include "git_command/line_stream.hpp"
#include "repository/inspection.hpp"
#include "support/decimal.hpp"
#include "support/utf8.hpp"

namespace quorvanta::reflog {
namespace {

constexpr char kSeparator = '\x1f';

// Commit ids, looked up by view so a walk's lines are not copied.
struct IdHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
};
using CommitSet = std::unordered_set<std::string, IdHash, std::equal_to<>>;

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
  std::vector<std::string> arguments = {"log", "--no-walk=unsorted", "-z", "--no-show-signature",
                                        "--encoding=UTF-8", "--format=%H%x1f%s"};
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

// The commits of `unconfirmed` that a reference or HEAD reaches, removed from
// it, in one plain walk of everything they reach. Exact at any depth, unlike
// the date-ordered walk of "rev-list --reflog --not --all" (or of candidates
// given with "--not --all"), which stops early where commit dates run
// backwards and then counts commits far down a branch as lost. Reflogs do not
// count: the walk starts from the references and HEAD only. It stops as soon
// as every candidate has been met.
std::expected<void, RepositoryError> drop_reachable(const std::filesystem::path& repository,
                                                    CommitSet& unconfirmed) {
  if (unconfirmed.empty()) return {};
  const auto walked = git_command::stream_stdout_lines(
      repository, {"rev-list", "--all"}, [&](std::string_view line) {
        if (const auto found = unconfirmed.find(line); found != unconfirmed.end()) {
          unconfirmed.erase(found);
        }
        return !unconfirmed.empty();
      });
  if (!walked) return std::unexpected(walked.error());
  return {};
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
      read_output(summary->path, {"reflog", "show", "--all", "--no-show-signature", "-n",
                                  std::to_string(kReflogLinesRead),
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

  // Each named candidate's first entry; all of them confirmed in one walk.
  CommitSet named;
  std::vector<ReflogEntry*> firsts;
  for (auto& entry : parsed) {
    if (candidates.erase(entry.commit) == 0) continue;
    named.insert(entry.commit);
    firsts.push_back(&entry);
  }
  if (auto confirmed = drop_reachable(summary->path, named); !confirmed) {
    return std::unexpected(std::move(confirmed.error()));
  }
  std::vector<ReflogEntry> entries;
  for (auto* entry : firsts) {
    if (entries.size() == kMaxEntries) break;
    if (named.contains(entry->commit)) entries.push_back(std::move(*entry));
  }
  if (auto named = add_subjects(summary->path, entries); !named) {
    return std::unexpected(std::move(named.error()));
  }
  return entries;
}

}  // namespace quorvanta::reflog
