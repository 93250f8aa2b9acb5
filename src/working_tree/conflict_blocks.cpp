/*
 * Finds conflict blocks by scanning lines for Git's markers. parse_conflict_blocks sorts lines
 * with marker_of, cuts out the text between markers and has conflict_marker_label turn marker text
 * into names. has_conflict_markers runs the same parse on a file and asks only whether a block
 * came out, so both agree on what a complete block is.
 */
#include "working_tree/conflict_blocks.hpp"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#include "support/files.hpp"
#include "support/text_lines.hpp"
#include "support/utf8.hpp"

namespace quorvanta::working_tree::conflict {
namespace {

enum class Marker { None, Opening, Base, Separator, Closing };

Marker marker_of(std::string_view line) {
  // A separator carries no label, so its seven signs at the start of the line are enough.
  if (line.size() >= 7 && line.starts_with("=======")) return Marker::Separator;
  // The other markers need a space at index 7, as in "<<<<<<< HEAD"; a bare "<<<<<<<" is ordinary
  // text.
  if (line.size() < 8 || line[7] != ' ') return Marker::None;
  const auto signs = line.substr(0, 7);
  if (signs == "<<<<<<<") return Marker::Opening;
  if (signs == "|||||||") return Marker::Base;
  if (signs == ">>>>>>>") return Marker::Closing;
  return Marker::None;
}

bool all_hex(std::string_view text) {
  return std::ranges::all_of(text, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// Writes null for an absent value, so the key is present either way and an absent base stays
// distinct from an empty one.
Json optional_json(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

void to_json(Json& json, const ConflictBlock& block) {
  json = Json::object();
  json["index"] = block.index;
  json["startLine"] = block.start_line;
  json["endLine"] = block.end_line;
  json["currentLabel"] = block.current_label;
  json["baseLabel"] = optional_json(block.base_label);
  json["incomingLabel"] = block.incoming_label;
  json["current"] = block.current;
  json["base"] = optional_json(block.base);
  json["incoming"] = block.incoming;
}

std::optional<std::string> conflict_marker_label(std::string_view line, std::string_view marker,
                                                 const std::optional<std::string>& head_label,
                                                 const ReferenceLabels& labels) {
  if (line.size() < 7 || !line.starts_with(marker.substr(0, 7))) return std::nullopt;
  const auto label = support::utf8::trim(line.substr(7));
  if (label.empty()) return std::nullopt;
  // The head label may itself be absent; the caller's fallback name then applies.
  if (label == "HEAD") return head_label;
  // Seven hex digits or more may be a short object name: "abc1234" finds a commit beginning so and
  // becomes its reference. With no match the text is kept, so a branch called "deadbeef" still
  // shows its name.
  if (label.size() >= 7 && all_hex(label)) {
    for (const auto& [commit, reference] : labels) {
      if (commit.starts_with(label)) return reference;
    }
  }
  return std::string(label);
}

std::vector<ConflictBlock> parse_conflict_blocks(std::string_view text,
                                                 const std::optional<std::string>& head_label,
                                                 const ReferenceLabels& labels) {
  const auto lines = support::lines_with_endings(text);
  std::vector<ConflictBlock> blocks;
  // Joins lines from `from` up to but not including `to`, endings included; an empty range gives
  // an empty string.
  auto join = [&](std::size_t from, std::size_t to) {
    std::string joined;
    for (auto at = from; at < to; ++at) joined.append(lines[at]);
    return joined;
  };
  for (std::size_t start = 0; start < lines.size(); ++start) {
    if (marker_of(lines[start]) != Marker::Opening) continue;
    auto at = start + 1;
    while (at < lines.size() && marker_of(lines[at]) != Marker::Base &&
           marker_of(lines[at]) != Marker::Separator) {
      ++at;
    }
    ConflictBlock block;
    block.current = join(start + 1, at);
    if (at < lines.size() && marker_of(lines[at]) == Marker::Base) {
      const auto base_start = at;
      block.base_label = conflict_marker_label(lines[at], "|||||||", head_label, labels);
      ++at;
      while (at < lines.size() && marker_of(lines[at]) != Marker::Separator) ++at;
      // Set even when no lines lie between the markers: the base is then empty text, not absent.
      block.base = join(base_start + 1, at);
    }
    if (at >= lines.size()) continue;  // no separator: not a block
    const auto separator = at++;
    while (at < lines.size() && marker_of(lines[at]) != Marker::Closing) ++at;
    // No closing marker follows this separator, so no later block could be completed either.
    if (at >= lines.size()) break;  // no closing marker: the parse ends
    block.incoming = join(separator + 1, at);
    block.index = blocks.size();
    // Lines count from 1 and both markers are included. With the opening marker on the second line
    // and the closing one on the sixth, start is 1 and at is 5, giving 2 and 6.
    block.start_line = static_cast<std::uint32_t>(start + 1);
    block.end_line = static_cast<std::uint32_t>(at + 1);
    block.current_label = conflict_marker_label(lines[start], "<<<<<<<", head_label, labels)
                              .value_or("Current branch");
    block.incoming_label =
        conflict_marker_label(lines[at], ">>>>>>>", head_label, labels).value_or("Incoming branch");
    blocks.push_back(std::move(block));
    // The loop's increment then steps past the closing marker, so blocks never overlap.
    start = at;
  }
  return blocks;
}

std::expected<bool, repository::RepositoryError> has_conflict_markers(
    const std::filesystem::path& worktree, std::string_view path) {
  const auto file = worktree / path;
  struct stat status {};
  // Only a missing file answers false here; after other stat failures the read below is still
  // tried and reports its own error.
  if (::stat(file.c_str(), &status) != 0 && errno == ENOENT) return false;
  auto bytes = support::files::read_all(file);
  if (!bytes) return std::unexpected(repository::RepositoryError::refused(bytes.error()));
  // Labels do not affect where blocks begin and end, so none are passed.
  return !parse_conflict_blocks(support::utf8::decode_lossy(*bytes), std::nullopt, {}).empty();
}

}  // namespace quorvanta::working_tree::conflict
