#pragma once
// The steps of execute_merge after its checks: each runs one mode against the
// repository as opened before the merge and the freshly derived plan.

#include <filesystem>
#include <string>
#include <string_view>

#include "merge_actions/queries.hpp"
#include "merge_actions/records.hpp"
#include "repository/records.hpp"

namespace quorvanta::merge_actions::detail {

struct MergeContext {
  const repository::RepositorySummary& summary;  // opened before the merge
  const MergePlan& plan;
  std::string_view source_name;
  const std::string& checked_out_ref;
};

inline RepositoryError refusal(std::string text) {
  return RepositoryError::refused(std::move(text));
}

inline constexpr std::string_view kAlreadyMerged = "the selected branch is already merged into HEAD";

Result<MergeResult> execute_squash_merge(const MergeContext& context);
Result<MergeResult> execute_into_working_tree(const MergeContext& context);
Result<MergeResult> execute_rebase_and_merge(const MergeContext& context);

// `merge --no-edit --no-ff [-m <message>] <target>`, logged. When
// `accept_conflicts` is set, a merge Git stopped on conflicts answers its
// output as success.
Result<std::string> run_merge_operation(const std::filesystem::path& repository,
                                        std::string_view target,
                                        const std::optional<std::string>& message,
                                        bool accept_conflicts);

// The repository opened again after the Git work, with where HEAD points now.
struct Reopened {
  repository::RepositorySummary summary;
  std::string head;
};
Result<Reopened> reopen(const std::filesystem::path& repository);

// The non-empty trimmed texts, one per line.
std::string joined_outputs(std::initializer_list<std::string_view> outputs);

}  // namespace quorvanta::merge_actions::detail
