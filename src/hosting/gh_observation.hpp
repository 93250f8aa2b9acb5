#pragma once
// What a hosting operation learned about the installed `gh`.

#include <filesystem>
#include <initializer_list>
#include <string_view>

namespace quorvanta::hosting {

// Records the observation for tool "gh" under the capability id.
void record_gh_capability(const std::filesystem::path& gh, std::string_view capability_id,
                          std::string_view status, std::string_view detail);

// True when the message contains any of the clues (exact, case-sensitive).
bool message_mentions(std::string_view message, std::initializer_list<std::string_view> clues);

}  // namespace quorvanta::hosting
