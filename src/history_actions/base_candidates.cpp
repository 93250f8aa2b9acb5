/*
 * Turns the branches of a repository into a ranked list of rebase bases. The listing function
 * reads the upstream once, lists local and remote-tracking references in one Git run, then asks
 * Git for the merge base and commit count of one reference after another, so the cost grows with
 * the number of branches. Usable answers get a score, are sorted, and are reduced to one entry per
 * merge base. The sort must come before that reduction, because the first entry seen for a merge
 * base is the one that stays.
 */
#include "history_actions/base_candidates.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>
#include <utility>

#include "git_command/git_command.hpp"
#include "support/decimal.hpp"
#include "support/utf8.hpp"

namespace quorvanta::history_actions {
namespace {

// Compared with the part of a short name after its last slash, so `origin/main` counts as a trunk
// just as `main` does.
constexpr std::array<std::string_view, 4> kTrunkNames = {"main", "trunk", "master", "develop"};

struct ScoredCandidate {
  int score = 2;
  InteractiveRebaseBaseCandidate candidate;
};

// Git's single printed line, or nothing when the run failed.
std::optional<std::string> printed_line(const std::filesystem::path& repository,
                                        const std::vector<std::string>& arguments) {
  auto output = git_command::run_stdout(repository, arguments);
  if (!output) return std::nullopt;
  return std::string(support::utf8::trim(*output));
}

std::string short_name(std::string_view reference) {
  for (const auto prefix : {std::string_view("refs/heads/"), std::string_view("refs/remotes/")}) {
    if (reference.starts_with(prefix)) return std::string(reference.substr(prefix.size()));
  }
  return std::string(reference);
}

// Lower ranks first: 0 for the upstream, 1 for a trunk name, 2 for the rest. The upstream is
// compared by full reference name, the trunk names by last segment: `origin/release/main` gives
// `main` and scores 1, while `main-fix` scores 2.
int score_of(std::string_view reference, std::string_view name,
             const std::optional<std::string>& upstream) {
  if (upstream && reference == *upstream) return 0;
  const auto slash = name.rfind('/');
  const auto last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  return std::ranges::find(kTrunkNames, last) != kTrunkNames.end() ? 1 : 2;
}

// The candidate of one listed reference, or nothing when it offers no base.
std::optional<InteractiveRebaseBaseCandidate> candidate_of(const std::filesystem::path& repository,
                                                           std::string_view reference,
                                                           std::string_view object,
                                                           std::string_view head) {
  if (object == head) return std::nullopt;
  auto merge_base =
      printed_line(repository, {"merge-base", std::string(head), std::string(object)});
  // A merge base equal to the head means the reference already contains the whole branch, so there
  // would be nothing to replay.
  if (!merge_base || *merge_base == head) return std::nullopt;
  auto count = printed_line(repository,
                            {"rev-list", "--count", *merge_base + ".." + std::string(head)});
  if (!count) return std::nullopt;
  const auto parsed = support::decimal::parse_unsigned(*count);
  if (!parsed || *parsed == 0) return std::nullopt;
  return InteractiveRebaseBaseCandidate{short_name(reference), std::move(*merge_base), *parsed};
}

}  // namespace

void to_json(Json& json, const InteractiveRebaseBaseCandidate& candidate) {
  json = Json::object();
  json["name"] = candidate.name;
  json["commit"] = candidate.commit;
  json["commitCount"] = candidate.commit_count;
}

Result<std::vector<InteractiveRebaseBaseCandidate>> interactive_rebase_base_candidates(
    const std::filesystem::path& repository, std::string_view branch, std::string_view head) {
  // Without a configured upstream the run fails and the value stays empty, so no candidate scores
  // 0 and the trunk names lead.
  const auto upstream =
      printed_line(repository, {"rev-parse", "--symbolic-full-name", "@{upstream}"});
  auto listing = git_command::run_stdout(
      repository,
      {"for-each-ref", "--format=%(refname)%00%(objectname)", "refs/heads", "refs/remotes"});
  if (!listing) return std::unexpected(std::move(listing.error()));
  const auto own = "refs/heads/" + std::string(branch);

  std::vector<ScoredCandidate> scored;
  for (const auto line : listing_lines(*listing)) {
    const auto separator = line.find('\0');
    if (separator == std::string_view::npos) continue;
    const auto reference = line.substr(0, separator);
    const auto object = line.substr(separator + 1);
    if (reference == own) continue;
    // A remote's HEAD is normally a symbolic reference to one of its branches, which the listing
    // has under its own name.
    if (reference.size() >= 5 && reference.ends_with("/HEAD")) continue;
    auto candidate = candidate_of(repository, reference, object, head);
    if (!candidate) continue;
    const int score = score_of(reference, candidate->name, upstream);
    scored.push_back({score, std::move(*candidate)});
  }

  // The count decides only between equal scores: an upstream 9 commits away still precedes `main`
  // at 3.
  std::ranges::stable_sort(scored, [](const ScoredCandidate& left, const ScoredCandidate& right) {
    if (left.score != right.score) return left.score < right.score;
    if (left.candidate.commit_count != right.candidate.commit_count) {
      return left.candidate.commit_count < right.candidate.commit_count;
    }
    return left.candidate.name < right.candidate.name;
  });
  // Of several references with one branch point the best ranked stays.
  std::vector<InteractiveRebaseBaseCandidate> ranked;
  std::unordered_set<std::string> listed;
  for (auto& entry : scored) {
    if (listed.insert(entry.candidate.commit).second) ranked.push_back(std::move(entry.candidate));
  }
  return ranked;
}

}  // namespace quorvanta::history_actions
