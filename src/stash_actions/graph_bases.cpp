/*
 * Finds where the base commit of a stash went when its branch was rebased. The branch reflog is
 * turned into a map from replaced tip to new tip, and each base is followed through that map. Only
 * bases that were themselves a branch tip right before a rebase can be found this way.
 */
#include "stash_actions/graph_bases.hpp"

#include <utility>
#include <variant>

#include "stash_actions/git_reads.hpp"

namespace quorvanta::stash_actions {
namespace {

// While a rebase runs, HEAD is detached and the branch does not move, so in the branch's reflog
// this one entry spans the whole rebase and its older neighbour is the tip from before.
constexpr std::string_view kRebaseFinished = "rebase (finish):";

}  // namespace

RebasedTips rebased_tips(std::string_view reflog_output) {
  // Views into the reflog text; the map gets strings of its own and can outlive it.
  std::vector<std::pair<std::string_view, std::string_view>> entries;
  for (const auto line : detail::split_lines(reflog_output)) {
    const auto separator = line.find(kFieldSeparator);
    if (separator == std::string_view::npos) continue;
    entries.emplace_back(line.substr(0, separator), line.substr(separator + 1));
  }
  RebasedTips tips;
  // The oldest entry has no neighbour to map from. Written as an addition, the bound also holds
  // for an empty list, where size() - 1 would wrap around.
  for (std::size_t newer = 0; newer + 1 < entries.size(); ++newer) {
    if (!entries[newer].second.starts_with(kRebaseFinished)) continue;
    // emplace keeps a mapping already made from a newer entry.
    tips.emplace(std::string(entries[newer + 1].first), std::string(entries[newer].first));
  }
  return tips;
}

void annotate_rebased_stash_bases(const RebasedTips& tips, std::vector<StashEntry>& entries) {
  if (tips.empty()) return;
  for (auto& entry : entries) {
    if (!entry.base_commit) continue;
    // With A to B and B to C in the map, a base of A takes two steps and ends at C.
    const std::string* current = &*entry.base_commit;
    // At most one step per mapping, so a cycle ends.
    for (std::size_t step = 0; step < tips.size(); ++step) {
      const auto found = tips.find(*current);
      if (found == tips.end()) break;
      current = &found->second;
    }
    // A cycle can lead back to the start, as A to B and B to A do after two steps; the entry then
    // stays without a graph base.
    if (*current != *entry.base_commit) entry.graph_base_commit = *current;
  }
}

void annotate_rebased_stash_bases(const std::filesystem::path& repository,
                                  const repository::HeadState& head,
                                  std::vector<StashEntry>& entries) {
  const auto* branch = std::get_if<repository::BranchHead>(&head);
  if (branch == nullptr) return;
  // The full reference name keeps a tag of the same name from being read instead, and
  // --no-show-signature keeps signature text out of the lines.
  const auto reflog = detail::read_output(
      repository, {"reflog", "show", "--no-show-signature", "--format=%H%x1f%gs", "-n", std::to_string(kReflogEntriesRead),
                   "refs/heads/" + branch->name});
  if (!reflog) return;
  annotate_rebased_stash_bases(rebased_tips(*reflog), entries);
}

}  // namespace quorvanta::stash_actions
