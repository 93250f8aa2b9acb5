#include "repository/records.hpp"

#include <fmt/format.h>

#include <array>

#include "support/utf8.hpp"

namespace quorvanta::repository {
namespace {

constexpr std::array<std::string_view, 7> kStateNames = {
    "clean", "conflict", "merge", "rebase", "cherryPick", "revert", "bisect"};

Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// Writes each item; the first failure fails the list.
template <typename Item>
std::expected<Json, std::string> write_list(const std::vector<Item>& items) {
  Json list = Json::array();
  for (const auto& item : items) {
    auto written = write_json(item);
    if (!written) return written;
    list.push_back(std::move(*written));
  }
  return list;
}

std::expected<RepositoryState, std::string> state_named(std::string_view name) {
  for (std::size_t index = 0; index < kStateNames.size(); ++index) {
    if (kStateNames[index] == name)
      return RepositoryState(static_cast<RepositoryState::Value>(index));
  }
  return std::unexpected(
      fmt::format("unknown variant `{}`, expected one of `clean`, `conflict`, `merge`, `rebase`, "
                  "`cherryPick`, `revert`, `bisect`",
                  name));
}

}  // namespace

std::string_view RepositoryState::name() const { return kStateNames[value_]; }

std::expected<RepositoryState, std::string> RepositoryState::from_json(const Json& value) {
  if (value.is_string()) return state_named(value.get_ref<const std::string&>());
  if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    return state_named(value.begin().key());
  }
  return std::unexpected(std::string("invalid type: expected enum RepositoryState"));
}

std::expected<Json, std::string> path_json(const std::filesystem::path& path) {
  if (!support::utf8::is_valid(path.native())) {
    return std::unexpected(std::string(kInvalidUtf8PathText));
  }
  return Json(path.native());
}

Json write_json(const HeadState& head) {
  return std::visit(
      [](const auto& form) -> Json {
        using Form = std::decay_t<decltype(form)>;
        Json json = Json::object();
        if constexpr (std::is_same_v<Form, BranchHead>) {
          json["kind"] = "branch";
          json["name"] = form.name;
          json["commit"] = optional_text(form.commit);
        } else if constexpr (std::is_same_v<Form, DetachedHead>) {
          json["kind"] = "detached";
          json["commit"] = form.commit;
        } else {
          json["kind"] = "unborn";
          json["name"] = form.name;
        }
        return json;
      },
      head);
}

Json write_json(const RemoteSummary& remote) {
  Json json = Json::object();
  json["name"] = remote.name;
  json["fetchUrl"] = optional_text(remote.fetch_url);
  json["pushUrl"] = optional_text(remote.push_url);
  return json;
}

std::expected<Json, std::string> write_json(const RepositorySummary& summary) {
  auto path = path_json(summary.path);
  auto git_directory = path_json(summary.git_directory);
  auto common_directory = path_json(summary.git_common_directory);
  std::expected<Json, std::string> worktree_path = Json(nullptr);
  if (summary.worktree_path) worktree_path = path_json(*summary.worktree_path);
  if (!path) return path;
  if (!worktree_path) return worktree_path;
  if (!git_directory) return git_directory;
  if (!common_directory) return common_directory;

  Json remotes = Json::array();
  for (const auto& remote : summary.remotes) remotes.push_back(write_json(remote));

  Json json = Json::object();
  json["name"] = summary.name;
  json["path"] = std::move(*path);
  json["worktreePath"] = std::move(*worktree_path);
  json["gitDirectory"] = std::move(*git_directory);
  json["gitCommonDirectory"] = std::move(*common_directory);
  json["head"] = write_json(summary.head);
  json["branches"] = summary.branches;
  json["tags"] = summary.tags;
  json["isBare"] = summary.is_bare;
  json["repositoryState"] = summary.repository_state.name();
  json["remotes"] = std::move(remotes);
  return json;
}

std::expected<Json, std::string> write_json(const RecentRepository& recent) {
  auto path = path_json(recent.path);
  if (!path) return path;
  std::expected<Json, std::string> repository = Json(nullptr);
  if (recent.repository) repository = write_json(*recent.repository);
  if (!repository) return repository;
  Json json = Json::object();
  json["path"] = std::move(*path);
  json["name"] = recent.name;
  json["available"] = recent.available;
  json["repository"] = std::move(*repository);
  return json;
}

std::expected<Json, std::string> write_json(const std::vector<RecentRepository>& recents) {
  return write_list(recents);
}

std::expected<Json, std::string> write_json(const WorktreeSummary& worktree) {
  auto path = path_json(worktree.path);
  if (!path) return path;
  Json json = Json::object();
  json["path"] = std::move(*path);
  json["name"] = worktree.name;
  json["head"] = optional_text(worktree.head);
  json["branch"] = optional_text(worktree.branch);
  json["sourceBranch"] = optional_text(worktree.source_branch);
  json["bare"] = worktree.bare;
  json["detached"] = worktree.detached;
  json["prunable"] = worktree.prunable;
  json["stale"] = worktree.stale;
  return json;
}

std::expected<Json, std::string> write_json(const std::vector<WorktreeSummary>& worktrees) {
  return write_list(worktrees);
}

std::expected<Json, std::string> write_json(const BootstrapPayload& payload) {
  std::expected<Json, std::string> current = Json(nullptr);
  if (payload.current_repository) current = write_json(*payload.current_repository);
  if (!current) return current;
  auto open = write_list(payload.open_repositories);
  if (!open) return open;
  auto recent = write_list(payload.recent_repositories);
  if (!recent) return recent;
  Json json = Json::object();
  json["contractVersion"] = kContractVersion;
  json["currentRepository"] = std::move(*current);
  json["openRepositories"] = std::move(*open);
  json["recentRepositories"] = std::move(*recent);
  Json unreadable = Json::array();
  for (const auto& repository : payload.unreadable_repositories) {
    auto path = path_json(repository.path);
    if (!path) return path;
    Json entry = Json::object();
    entry["path"] = std::move(*path);
    entry["name"] = repository.name;
    entry["reason"] = repository.reason;
    unreadable.push_back(std::move(entry));
  }
  json["unreadableRepositories"] = std::move(unreadable);
  return json;
}

std::expected<Json, std::string> write_json(const OpenRepositoryPayload& payload) {
  auto current = write_json(payload.current_repository);
  if (!current) return current;
  auto recent = write_list(payload.recent_repositories);
  if (!recent) return recent;
  Json json = Json::object();
  json["contractVersion"] = kContractVersion;
  json["currentRepository"] = std::move(*current);
  json["recentRepositories"] = std::move(*recent);
  if (!payload.notices.empty()) json["notices"] = payload.notices;
  return json;
}

std::expected<Json, std::string> write_json(const CloneRepositoryResult& result) {
  auto repository = write_json(result.repository);
  if (!repository) return repository;
  Json json = Json::object();
  json["contractVersion"] = kContractVersion;
  json["repository"] = std::move(*repository);
  json["output"] = result.output;
  return json;
}

}  // namespace quorvanta::repository
