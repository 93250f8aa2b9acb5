#pragma once
// Whether moving a checked-out branch from one commit to another writes a
// file that a filter driver (Git LFS's smudge, say) turns into its working
// copy. The program's own runs start no filter, so such a move is left to
// the user's own Pull.

#include <filesystem>
#include <optional>
#include <string>

#include "remote_actions/shared.hpp"

namespace quorvanta::remote_actions {

struct FilteredFile {
  std::string path;    // as it is in `to`
  std::string filter;  // the driver its `filter` attribute names there
};

// The first file that changes from `from` to `to` and whose `filter`
// attribute, as `to`'s own attribute files give it, names a driver; none
// when no arriving file has one.
Result<std::optional<FilteredFile>> first_filtered_change(const std::filesystem::path& repository,
                                                          const std::string& from,
                                                          const std::string& to);

}  // namespace quorvanta::remote_actions
