#pragma once
// Where the history graph attaches a stash whose base commit a rebase of the
// current branch rewrote: the branch reflog says which tip each finished
// rebase replaced, and a stash's base follows those replacements.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "repository/records.hpp"
#include "stash_actions/stash_entry.hpp"

namespace quorvanta::stash_actions {

// Tip before a rebase → tip the rebase finished at.
using RebasedTips = std::unordered_map<std::string, std::string>;

// The reflog entries read, newest first, as "<commit>\x1f<subject>" lines.
inline constexpr int kReflogEntriesRead = 128;

// From reflog lines, newest first: each "rebase (finish):" entry maps the tip
// of the entry just older than it to its own. Lines without a separator are
// dropped; when one tip was rebased twice, the newer rebase wins.
RebasedTips rebased_tips(std::string_view reflog_output);

// Sets each entry's graph_base_commit to where its base commit ended up after
// the rebases, when that is another commit. Only on a branch; a reflog that
// cannot be read leaves the entries as they are.
void annotate_rebased_stash_bases(const std::filesystem::path& repository,
                                  const repository::HeadState& head,
                                  std::vector<StashEntry>& entries);

// The same over an already read map.
void annotate_rebased_stash_bases(const RebasedTips& tips, std::vector<StashEntry>& entries);

}  // namespace quorvanta::stash_actions
