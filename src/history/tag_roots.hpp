#pragma once
// Tags as roots of a listing without a filter. Such a listing walks from the
// branches and HEAD only; a commit that only a tag reaches joins it when the
// user opens it: the tags that reach it become roots of the page around it,
// and the pages after that page keep them while those tags stay where they
// are. The page names those tags, and the interface hands them back with
// every later request of that view (a refresh, the rows above), so that the
// listing keeps them while the view lasts.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "history/commit_summary.hpp"
#include "references/repository_reference.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::history {

// Whether a listing of this query may take tags that reach a commit as
// roots: only one without any filter text.
bool opens_tag_commits(const std::string& query);

// The listed tags whose commit reaches `target` (the target itself
// included), as roots.
std::expected<std::vector<HistoryRoot>, repository::RepositoryError> tag_roots_reaching(
    const std::filesystem::path& repository, const std::string& target,
    const std::vector<references::RepositoryReference>& references);

// The tags of `names` (full names) that are listed, as roots, for a listing
// of `query` that may take tags as roots; a tag that is gone is left out.
std::vector<HistoryRoot> kept_tag_roots(const std::string& query, const std::vector<std::string>& names,
                                        const std::vector<references::RepositoryReference>& references);

// The full names of the tags among `roots` that a listing of `query` took
// beyond its own roots.
std::vector<std::string> tag_root_names(const std::string& query, const std::vector<HistoryRoot>& roots);

// `roots` with `extra` added, in the order of history roots.
std::vector<HistoryRoot> with_roots(std::vector<HistoryRoot> roots, const std::vector<HistoryRoot>& extra);

// The roots a page continues from: the cursor's when they are `roots` and
// listed tags, each at its commit still; otherwise `roots`.
std::vector<HistoryRoot> continued_roots(const std::optional<std::string>& cursor, const std::string& query,
                                         std::vector<HistoryRoot> roots,
                                         const std::vector<references::RepositoryReference>& references);

}  // namespace quorvanta::history
