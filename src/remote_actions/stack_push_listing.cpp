// Readers of the listings a stack discovery asks Git for.

#include <algorithm>

#include <fmt/format.h>

#include "remote_actions/output_fields.hpp"
#include "remote_actions/stack_push.hpp"
#include "support/revision_text.hpp"

namespace quorvanta::remote_actions {

bool stack_oid(std::string_view text) { return support::revision_text::is_object_id(text); }

Result<std::string> parse_stack_push_url(std::string_view listing) {
  std::vector<std::string_view> urls;
  for (const auto line : output_lines(listing)) {
    if (!line.empty()) urls.push_back(line);
  }
  // Git pushes to several push URLs one after the other, and --atomic cannot span them, so a
  // single URL is required. A leading dash could be read as an option.
  if (urls.size() != 1 || urls.front().starts_with('-')) {
    return std::unexpected(
        refusal("Stack pushes require exactly one push URL on the selected remote."));
  }
  return std::string(urls.front());
}

Result<StackBranchTables> parse_stack_branch_tables(std::string_view listing,
                                                    std::string_view remote) {
  constexpr std::string_view kLocal = "refs/heads/";
  // The closing slash keeps `origin` from also matching `refs/remotes/origin2/`.
  const auto tracking = fmt::format("refs/remotes/{}/", remote);
  StackBranchTables tables;
  for (const auto line : output_lines(listing)) {
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos) {
      return std::unexpected(git_failure("Git returned an invalid branch record."));
    }
    const auto name = line.substr(0, tab);
    const auto target = line.substr(tab + 1);
    if (!stack_oid(target))
      return std::unexpected(git_failure("Git returned an invalid branch target."));
    if (name.starts_with(kLocal)) {
      tables.local.insert_or_assign(std::string(name.substr(kLocal.size())), std::string(target));
    } else if (name.starts_with(tracking)) {
      tables.remote_tracking.insert_or_assign(std::string(name.substr(tracking.size())),
                                              std::string(target));
    }
  }
  // Built after all lines are read, so a name listed twice appears once, under its last target.
  for (const auto& [name, target] : tables.local) tables.local_by_target[target].push_back(name);
  // Hash map iteration has no dependable order. Sorting makes discovery pick the same root and the
  // same branch order on each run, which execute_stack_push relies on when it compares two plans.
  for (auto& [target, names] : tables.local_by_target) std::ranges::sort(names);
  return tables;
}

}  // namespace quorvanta::remote_actions
