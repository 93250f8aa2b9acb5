#pragma once
// An automatic stash that could not be restored (its changes conflict with
// where the checkout or pull went) and stays in the stash list for the user.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "repository/repository_error.hpp"
#include "support/json.hpp"

namespace quorvanta::branch_actions {

struct KeptStash {
  std::string reference;  // "stash@{0}"
  std::string message;    // the entry's subject, "On main: Quorvanta auto-stash …"
  std::string commit;     // the stash commit's full id, which names it for good
  // The move left it alone because another stash was stored above it while
  // the move ran (popping would have taken that one): nothing conflicted.
  bool another_stash_stored = false;
};
Json write_json(const KeptStash& stash);

// The stash whose commit is `stash` as the stash list names it now, or none
// when it is no longer listed.
std::expected<std::optional<KeptStash>, repository::RepositoryError> kept_stash(
    const std::filesystem::path& repository, std::string_view stash);

}  // namespace quorvanta::branch_actions
