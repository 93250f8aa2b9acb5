/*
 * Passes what was learned about `gh` on to the tool records and looks for phrases in messages.
 */
#include "hosting/gh_observation.hpp"

#include <algorithm>
#include <initializer_list>

#include "tool_compatibility/observations.hpp"

namespace quorvanta::hosting {

void record_gh_capability(const std::filesystem::path& gh, std::string_view capability_id,
                          std::string_view status, std::string_view detail) {
  tool_compatibility::record_agent_capability("gh", gh, capability_id, status, detail);
}

// With no clues the answer is false; an empty clue is found in any message.
bool message_mentions(std::string_view message, std::initializer_list<std::string_view> clues) {
  return std::any_of(clues.begin(), clues.end(), [&](std::string_view clue) {
    return message.find(clue) != std::string_view::npos;
  });
}

}  // namespace quorvanta::hosting
