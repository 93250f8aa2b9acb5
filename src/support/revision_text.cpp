#include "support/revision_text.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace quorvanta::support::revision_text {

bool is_object_id(std::string_view text) {
  return (text.size() == 40 || text.size() == 64) && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

std::optional<std::string> option_like_revision(std::string_view revision) {
  if (!revision.starts_with('-')) return std::nullopt;
  return fmt::format("revision `{}` cannot begin with \"-\"", revision);
}

}  // namespace quorvanta::support::revision_text
