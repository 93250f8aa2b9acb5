/*
 * Groups the listed references by the commit they label, then sorts each commit's labels once all
 * references are in.
 */
#include "history/reference_labels.hpp"

#include <algorithm>

namespace quorvanta::history {

ReferenceLabelMap reference_labels(const std::vector<references::RepositoryReference>& references) {
  ReferenceLabelMap labels;
  for (const auto& reference : references) {
    // A reference without a peeled target is filed under its direct target.
    const auto& key = reference.peeled_target ? *reference.peeled_target : reference.target;
    labels[key].push_back(CommitReferenceLabel{
        .kind = reference.kind,
        .name = reference.display_name,
        .local = reference.local,
        .remote_names = reference.remote_names,
        .upstream = reference.upstream,
        .ahead = reference.ahead,
        .behind = reference.behind,
    });
  }
  for (auto& [id, list] : labels) {
    // Stable, so labels equal in kind and name keep the order in which they were listed.
    std::ranges::stable_sort(list, [](const CommitReferenceLabel& a, const CommitReferenceLabel& b) {
      if (a.kind != b.kind) return a.kind < b.kind;
      return a.name < b.name;
    });
  }
  return labels;
}

}  // namespace quorvanta::history
