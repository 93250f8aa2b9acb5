/*
 * Finds a stash by its commit id in Git's stash list and writes it as JSON. The lookup goes by
 * commit because a stash's position changes as others are stored or dropped.
 */
#include "branch_actions/kept_stash.hpp"

#include "git_command/git_command.hpp"
#include "support/nul_separated.hpp"

namespace quorvanta::branch_actions {

Json write_json(const KeptStash& stash) {
  Json json = Json::object();
  json["reference"] = stash.reference;
  json["message"] = stash.message;
  json["commit"] = stash.commit;
  json["anotherStashStored"] = stash.another_stash_stored;
  return json;
}

std::expected<std::optional<KeptStash>, repository::RepositoryError> kept_stash(
    const std::filesystem::path& repository, std::string_view stash) {
  auto listing = git_command::run_stdout(repository, {"stash", "list", "-z", "--format=%H %gd %gs"});
  if (!listing) return std::unexpected(listing.error());
  for (const auto& item : support::nul_separated(*listing)) {
    const std::string_view entry = item;
    const auto first = entry.find(' ');
    // The subject may contain spaces, so only the first two are separators. Starting the search at
    // npos finds nothing, which lets the next line skip an entry with no space at all.
    const auto second = entry.find(' ', first == std::string_view::npos ? first : first + 1);
    if (second == std::string_view::npos || entry.substr(0, first) != stash) continue;
    return std::optional(KeptStash{std::string(entry.substr(first + 1, second - first - 1)),
                                   std::string(entry.substr(second + 1)), std::string(stash)});
  }
  return std::optional<KeptStash>{};
}

}  // namespace quorvanta::branch_actions
