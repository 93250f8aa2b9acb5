/*
 * Reads only the first line of a file, checks and parses it as a record, and looks for one nested
 * key; a step that fails gives false.
 */
#include "terminal/codex_subagent_session.hpp"

#include "support/utf8.hpp"
#include "terminal/line_reader.hpp"
#include "terminal/record_keys.hpp"

namespace quorvanta::terminal {

bool is_codex_subagent_session(const std::filesystem::path& path) {
  auto reader = LineReader::open(path);
  if (!reader) return false;
  const auto line = reader->next();
  // A sole line without a line feed still counts.
  if (line.status != LineReader::Status::Line && line.status != LineReader::Status::Partial) {
    return false;
  }
  if (!support::utf8::is_valid(line.text)) return false;
  const auto record = parse_record(line.text);
  return record && find_key(*record, {"payload", "source", "subagent"}) != nullptr;
}

}  // namespace quorvanta::terminal
