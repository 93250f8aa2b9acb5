#include "commit_details/line_blame.hpp"

#include <optional>

#include "commit_details/text_fields.hpp"

namespace quorvanta::commit_details::patch {
namespace {

bool is_object_id(std::string_view text) {
  if (text.size() != 40) return false;
  for (const char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

// A header line ("<id> <original line> <final line> [<group size>]") opens a record.
std::optional<LineBlame> header_record(std::string_view line) {
  const auto segments = split_whitespace(line);
  if (segments.size() < 3) return std::nullopt;
  std::string_view id = segments[0];
  while (id.starts_with('^')) id.remove_prefix(1);
  if (!is_object_id(id)) return std::nullopt;
  const auto final_line = parse_unsigned(segments[2]);
  if (!final_line) return std::nullopt;
  LineBlame record;
  record.commit = std::string(id);
  record.line = *final_line;
  record.original_line = parse_unsigned(segments[1]).value_or(0);
  return record;
}

std::vector<std::string_view> lines_at_feeds(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto feed = text.find('\n');
    lines.push_back(text.substr(0, feed));
    text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
  }
  return lines;
}

}  // namespace

void to_json(Json& json, const LineBlame& blame) {
  json = Json::object();
  json["line"] = blame.line;
  json["originalLine"] = blame.original_line;
  json["commit"] = blame.commit;
  json["authorName"] = blame.author_name;
  json["authoredAt"] = blame.authored_at;
  json["subject"] = blame.subject;
}

std::vector<LineBlame> parse_line_blame(std::string_view text,
                                        const std::unordered_set<std::uint64_t>& wanted) {
  std::vector<LineBlame> result;
  std::optional<LineBlame> current;
  // Only a line feed ends a line: a carriage return is part of the field, as
  // in a subject written with CRLF that Git gives back byte for byte.
  for (const auto line : lines_at_feeds(text)) {
    // Content lines start with a TAB, so they are never taken for headers.
    if (!line.starts_with('\t')) {
      if (auto header = header_record(line)) {
        current = std::move(header);
        continue;
      }
    }
    if (!current) continue;
    if (line.starts_with("author ")) {
      current->author_name = std::string(line.substr(7));
    } else if (line.starts_with("author-time ")) {
      current->authored_at = parse_signed(line.substr(12)).value_or(0);
    } else if (line.starts_with("summary ")) {
      current->subject = std::string(line.substr(8));
    } else if (line.starts_with('\t')) {
      if (wanted.contains(current->line)) result.push_back(std::move(*current));
      current.reset();
    }
  }
  return result;
}

}  // namespace quorvanta::commit_details::patch
