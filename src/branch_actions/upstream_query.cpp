// Reading a branch's upstream and the remote-tracking branches to offer.

#include <fmt/format.h>

#include <algorithm>

#include "branch_actions/upstream.hpp"
#include "git_command/git_command.hpp"
#include "repository/inspection.hpp"

namespace quorvanta::branch_actions {
namespace {

// Git answered something this code cannot read.
RepositoryError unreadable(std::string text) {
  return RepositoryError::git_failed(std::move(text));
}
// This program's own refusal, in its own words.
constexpr std::string_view kRemotesPrefix = "refs/remotes/";
// A branch can also track another local branch, in which case its upstream reference starts with
// this prefix.
constexpr std::string_view kHeadsPrefix = "refs/heads/";

// Keeps empty fields, so n separators give n + 1 fields: with `,` as separator, `a,b,` yields `a`,
// `b` and an empty one. The query relies on this to see a branch without an upstream as three
// fields. The results are views into `text` and must not outlive it.
std::vector<std::string_view> split_fields(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  while (true) {
    const auto end = text.find(separator);
    fields.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return fields;
    text.remove_prefix(end + 1);
  }
}

// The upstream's short form from its full reference.
Result<std::string> short_upstream(std::string_view reference) {
  // The strict size comparison sends a bare `refs/remotes/` to the error below instead of
  // returning an empty name.
  if (reference.size() > kRemotesPrefix.size() && reference.starts_with(kRemotesPrefix)) {
    return std::string(reference.substr(kRemotesPrefix.size()));
  }
  // `refs/heads/main` becomes `main` with no remote in front, whereas `refs/remotes/origin/main`
  // becomes `origin/main`.
  if (reference.size() > kHeadsPrefix.size() && reference.starts_with(kHeadsPrefix)) {
    return std::string(reference.substr(kHeadsPrefix.size()));
  }
  return std::unexpected(unreadable("The current upstream reference could not be read"));
}

}  // namespace

Json write_json(const BranchUpstream& upstream) {
  Json json = Json::object();
  json["contractVersion"] = repository::kContractVersion;
  json["branch"] = upstream.branch;
  json["target"] = upstream.target;
  // An absent value is written as null, so the key is present either way.
  json["upstream"] = upstream.upstream ? Json(*upstream.upstream) : Json(nullptr);
  json["suggestedUpstream"] =
      upstream.suggested_upstream ? Json(*upstream.suggested_upstream) : Json(nullptr);
  json["remoteBranches"] = upstream.remote_branches;
  return json;
}

// Takes one full reference per line and strips the prefix, keeping Git's order. Empty output gives
// an empty list, but a single line without the prefix, a blank one included, fails the whole call.
Result<std::vector<std::string>> remote_branch_names(std::string_view for_each_ref_output) {
  std::vector<std::string> names;
  while (!for_each_ref_output.empty()) {
    const auto end = for_each_ref_output.find('\n');
    auto line = for_each_ref_output.substr(0, end);
    // The last line may lack a newline. Without this case `end + 1` would wrap round to 0, nothing
    // would be removed and the loop would not end.
    for_each_ref_output.remove_prefix(end == std::string_view::npos ? for_each_ref_output.size()
                                                                    : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() <= kRemotesPrefix.size() || !line.starts_with(kRemotesPrefix)) {
      return std::unexpected(unreadable("remote branch references could not be read"));
    }
    names.emplace_back(line.substr(kRemotesPrefix.size()));
  }
  return names;
}

// Prefers a remote that already has a branch of the same name and otherwise proposes one under the
// first remote. With `origin` and `fork` configured and only `fork/topic` present, `topic` gets
// `fork/topic`; with neither present it gets `origin/topic`.
std::optional<std::string> suggested_upstream(const std::vector<repository::RemoteSummary>& remotes,
                                              std::string_view branch,
                                              const std::vector<std::string>& remote_branches) {
  std::vector<std::string_view> names;
  for (const auto& remote : remotes) names.push_back(remote.name);
  // False sorts before true, so `origin` leads and the rest follow by name: `zeta`, `origin`,
  // `alpha` becomes `origin`, `alpha`, `zeta`.
  std::ranges::stable_sort(names, [](std::string_view left, std::string_view right) {
    return std::pair(left != "origin", left) < std::pair(right != "origin", right);
  });
  // The fallback at the end calls `front()`, which needs at least one name.
  if (names.empty()) return std::nullopt;
  for (const auto name : names) {
    auto candidate = fmt::format("{}/{}", name, branch);
    if (std::ranges::find(remote_branches, candidate) != remote_branches.end()) return candidate;
  }
  // This branch need not exist yet; `change_branch_upstream` accepts such a destination by writing
  // the configuration keys itself.
  return fmt::format("{}/{}", names.front(), branch);
}

Result<BranchUpstream> query_branch_upstream(const std::filesystem::path& path,
                                             std::string_view branch,
                                             std::string_view expected_target) {
  auto summary = repository::open_repository(path);
  if (!summary) return std::unexpected(summary.error());
  const auto& repository = summary->path;
  if (auto valid = validate_branch_name(repository, branch); !valid) {
    return std::unexpected(valid.error());
  }
  const auto reference = fmt::format("refs/heads/{}", branch);
  // One command returns name, commit and upstream together, so the three values come from the same
  // reading. NUL is a workable separator because reference names cannot contain it.
  auto read = git_command::run_stdout(
      repository, {"for-each-ref", "--format=%(refname)%00%(objectname)%00%(upstream)", reference});
  if (!read) return std::unexpected(read.error());
  std::string_view text = *read;
  while (text.ends_with('\n')) text.remove_suffix(1);
  const auto fields = split_fields(text, '\0');
  // The pattern also matches references below it, so when `topic` is gone but `topic/a` exists the
  // name comparison catches it. No match at all leaves one empty field, and several matches leave
  // more than three.
  if (fields.size() != 3 || fields[0] != reference || fields[1] != expected_target) {
    return std::unexpected(RepositoryError::refused(fmt::format(
        "branch `{}` changed or could not be read; refresh the branch before changing its "
        "upstream",
        branch)));
  }

  BranchUpstream answer;
  answer.branch = std::string(branch);
  answer.target = std::string(expected_target);
  // Git prints an empty field when the branch has no upstream; `answer.upstream` then stays unset.
  if (!fields[2].empty()) {
    auto upstream = short_upstream(fields[2]);
    if (!upstream) return std::unexpected(upstream.error());
    if (auto valid = validate_branch_name(repository, *upstream); !valid) {
      return std::unexpected(valid.error());
    }
    answer.upstream = std::move(*upstream);
  }
  auto listing = git_command::run_stdout(repository, {"for-each-ref", "--format=%(refname)", "refs/remotes/"});
  if (!listing) return std::unexpected(listing.error());
  auto names = remote_branch_names(*listing);
  if (!names) return std::unexpected(names.error());
  answer.remote_branches = std::move(*names);
  // An upstream already set is its own suggestion. The search reads `answer.remote_branches`, so
  // the list has to be filled before this step.
  answer.suggested_upstream = answer.upstream
                                  ? answer.upstream
                                  : suggested_upstream(summary->remotes, branch, answer.remote_branches);
  return answer;
}

}  // namespace quorvanta::branch_actions
