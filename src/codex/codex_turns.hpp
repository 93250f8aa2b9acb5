#pragma once
// What a running Codex session is sent after its start: turns with their
// input items and options, steering, interrupts, answers to the app-server's
// requests and the two refreshes. Every request takes its ID from one
// counter shared by all sessions of the process.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "support/json.hpp"

namespace quorvanta::codex {

// A skill the user chose: an object {name, path} or the array [name, path].
struct CodexSkillSelection {
  std::string name;
  std::string path;

  static std::expected<CodexSkillSelection, std::string> from_json(const Json& value);
};

// A turn's own choices, all optional: an object with any of these keys
// (others ignored, null meaning absent) or an array of all six in order.
struct CodexTurnOptions {
  std::optional<std::string> model;
  std::optional<std::string> effort;
  std::optional<std::string> collaboration_mode;
  std::optional<std::string> approval_policy;
  std::optional<std::string> sandbox_policy;
  std::optional<CodexSkillSelection> skill;

  static std::expected<CodexTurnOptions, std::string> from_json(const Json& value);
};

// The next request ID: 10 for the first request of the process, then one more
// each time. The start-up requests use the fixed IDs 1 to 6.
std::uint64_t next_request_id();

// The skill item first, then the text item unless the text is empty, then one
// local image item per path, in order.
Json codex_turn_input(const std::string& text, const std::vector<std::string>& image_paths,
                      const std::optional<CodexSkillSelection>& skill);

Json turn_start_request(std::uint64_t id, const std::string& thread_id, const std::string& text,
                        const std::vector<std::string>& image_paths,
                        const std::optional<CodexTurnOptions>& options);
Json turn_steer_request(std::uint64_t id, const std::string& thread_id, const std::string& turn_id,
                        const std::string& text, const std::vector<std::string>& image_paths,
                        const std::optional<CodexSkillSelection>& skill);
Json turn_interrupt_request(std::uint64_t id, const std::string& thread_id,
                            const std::string& turn_id);
Json skills_request(std::uint64_t id, const std::string& cwd, bool force_reload);
Json rate_limits_request(std::uint64_t id);
// The answer to a request of the app-server, under its own ID as it came.
Json request_response(const Json& request_id, const Json& result);

}  // namespace quorvanta::codex
