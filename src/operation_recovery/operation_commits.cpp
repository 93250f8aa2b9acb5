#include "operation_recovery/operation_commits.hpp"

#include <fmt/format.h>

#include <array>
#include <cstring>
#include <unordered_set>

#include "git_command/git_command.hpp"
#include "operation_recovery/recovery_git.hpp"
#include "support/decimal.hpp"
#include "support/revision_text.hpp"
#include "support/utf8.hpp"
#include "support/files.hpp"

namespace quorvanta::operation_recovery {
namespace {

template <typename Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    visit(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

std::vector<OperationRecoveryCommit> parse_commits(std::string_view output) {
  std::vector<OperationRecoveryCommit> commits;
  for_each_line(output, [&commits](std::string_view line) {
    if (auto commit = parse_commit_log(line)) commits.push_back(std::move(*commit));
  });
  return commits;
}

std::expected<std::string, RepositoryError> read_state_file(const std::filesystem::path& file) {
  auto contents = support::files::read_all(file);
  if (!contents) {
    return std::unexpected(RepositoryError::refused(
        fmt::format("read {} for operation recovery: {}", file.string(), contents.error())));
  }
  return support::utf8::decode_lossy(*contents);
}

}  // namespace

void to_json(Json& json, const OperationRecoveryCommit& commit) {
  json = Json::object();
  json["id"] = commit.id;
  json["shortId"] = commit.short_id;
  json["authorName"] = commit.author_name;
  json["authorEmail"] = commit.author_email;
  json["authoredAt"] = commit.authored_at;
  json["subject"] = commit.subject;
}

void to_json(Json& json, const OperationRecoveryMergeDriver& driver) {
  json = Json::object();
  json["path"] = driver.path;
  json["name"] = driver.name;
}

std::optional<OperationRecoveryCommit> parse_commit_log(std::string_view line) {
  std::array<std::string_view, 6> fields;
  for (std::size_t index = 0; index + 1 < fields.size(); ++index) {
    const auto end = line.find('\0');
    if (end == std::string_view::npos) return std::nullopt;
    fields[index] = line.substr(0, end);
    line.remove_prefix(end + 1);
  }
  fields[5] = line;
  const auto authored_at = support::decimal::parse_signed(fields[4]);
  if (!authored_at) return std::nullopt;
  return OperationRecoveryCommit{std::string(fields[0]), std::string(fields[1]),
                                 std::string(fields[2]), std::string(fields[3]),
                                 *authored_at,           std::string(fields[5])};
}

std::expected<std::vector<std::string>, RepositoryError> state_head_ids(
    const std::filesystem::path& repository, std::string_view name) {
  const auto location = read_git(repository, {"rev-parse", "--git-path", std::string(name)});
  if (!location) return std::unexpected(location.error());
  std::filesystem::path file(std::string(support::utf8::trim(*location)));
  if (file.is_relative()) file = repository / file;
  std::error_code missing;
  (void)std::filesystem::status(file, missing);
  if (missing) return std::vector<std::string>{};
  const auto contents = read_state_file(file);
  if (!contents) return std::unexpected(contents.error());
  std::vector<std::string> ids;
  for_each_line(*contents, [&ids](std::string_view line) {
    const auto id = support::utf8::trim(line);
    if (support::revision_text::is_object_id(id)) ids.emplace_back(id);
  });
  return ids;
}

std::expected<std::vector<OperationRecoveryCommit>, RepositoryError> commit_summary(
    const std::filesystem::path& repository, const std::string& revision) {
  const auto output = read_git(repository, {"show", "-s", "--no-show-signature", std::string(kCommitFormat), revision});
  if (!output) return std::unexpected(output.error());
  return parse_commits(*output);
}

std::expected<std::vector<OperationRecoveryCommit>, RepositoryError> state_head_commit(
    const std::filesystem::path& repository, std::string_view name) {
  const auto ids = state_head_ids(repository, name);
  if (!ids) return std::unexpected(ids.error());
  if (ids->empty()) return std::vector<OperationRecoveryCommit>{};
  return commit_summary(repository, ids->front());
}

std::expected<std::vector<OperationRecoveryCommit>, RepositoryError> operation_commits(
    const std::filesystem::path& repository, repository::RepositoryState state) {
  using State = repository::RepositoryState;
  switch (state.value()) {
    case State::Rebase:
      return state_head_commit(repository, "REBASE_HEAD");
    case State::CherryPick:
      return state_head_commit(repository, "CHERRY_PICK_HEAD");
    case State::Revert:
      return state_head_commit(repository, "REVERT_HEAD");
    case State::Merge:
      break;
    default:
      return std::vector<OperationRecoveryCommit>{};
  }
  const auto heads = state_head_ids(repository, "MERGE_HEAD");
  if (!heads) return std::unexpected(heads.error());
  std::vector<OperationRecoveryCommit> commits;
  std::unordered_set<std::string> seen;
  for (const auto& head : *heads) {
    const auto brought =
        read_git(repository, {"log", "--no-show-signature", std::string(kCommitFormat), "--reverse", "HEAD.." + head});
    if (!brought) return std::unexpected(brought.error());
    auto listed = parse_commits(*brought);
    if (listed.empty()) {
      auto merged = commit_summary(repository, head);
      if (!merged) return std::unexpected(merged.error());
      listed = std::move(*merged);
    }
    for (auto& commit : listed) {
      if (seen.insert(commit.id).second) commits.push_back(std::move(commit));
    }
  }
  return commits;
}

std::optional<std::string> merge_driver_name(std::string_view check_attr_output) {
  std::optional<std::string> name;
  bool decided = false;
  for_each_line(check_attr_output, [&](std::string_view line) {
    if (decided) return;
    const auto colon = line.rfind(':');
    if (colon == std::string_view::npos) return;
    const auto value = support::utf8::trim(line.substr(colon + 1));
    if (value.empty()) return;
    decided = true;
    if (value != "text" && value != "unspecified") name = std::string(value);
  });
  return name;
}

std::expected<std::vector<OperationRecoveryMergeDriver>, RepositoryError> merge_drivers(
    const std::filesystem::path& repository, const std::vector<std::string>& paths) {
  std::vector<OperationRecoveryMergeDriver> drivers;
  for (const auto& path : paths) {
    const auto output =
        git_command::output_with_env(repository, {"check-attr", "merge", "--", path}, {});
    if (!output) return std::unexpected(output.error());
    if (!output->status.success()) continue;
    if (auto name = merge_driver_name(support::utf8::decode_lossy(output->stdout_bytes))) {
      drivers.push_back({path, std::move(*name)});
    }
  }
  return drivers;
}

}  // namespace quorvanta::operation_recovery
