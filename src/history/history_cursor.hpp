#pragma once
// The cursor that lets the interface ask for the next history page.
//
// It is compact JSON text that the interface keeps and sends back unchanged:
// the query and roots of the listing, the raw offset in the unfiltered walk
// where the next page starts, and the lane state at that point. A cursor is
// only good for the listing it came from: when the query or the roots of the
// current request differ, the listing has to start again.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/commit_summary.hpp"
#include "history/graph_layout.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::history {

inline constexpr std::string_view kCursorInvalid = "commit history cursor is invalid";
inline constexpr std::string_view kHistoryChanged =
    "commit history changed; reload from the first page";

struct HistoryCursor {
  std::string query;
  std::vector<HistoryRoot> roots;
  std::uint64_t offset = 0;
  GraphLayoutState layout;

  friend bool operator==(const HistoryCursor&, const HistoryCursor&) = default;
};

// Compact JSON with every key, absent lane entries written as null.
std::string encode_cursor(const HistoryCursor& cursor);

// The cursor of the text, object or array form; none when it does not decode.
std::optional<HistoryCursor> decode_cursor(std::string_view text);

// Where the page continues: a first page without cursor, or the received
// cursor when it belongs to this query and these roots.
std::expected<HistoryCursor, repository::RepositoryError> cursor_state(
    const std::optional<std::string>& cursor, const std::string& query,
    const std::vector<HistoryRoot>& roots);

}  // namespace quorvanta::history
