/*
 * Turns message text into a short title, or into nothing when the text looks injected. Content in
 * either agent's format is first reduced to plain text and then passes through
 * session_title_from_text, which cleans it, judges a leading bracket tag, compares the beginning
 * with a fixed list and cuts the length. The order matters, since the comparisons expect text that
 * is already cleaned.
 */
#include "terminal/session_titles.hpp"

#include <array>

#include "support/utf8.hpp"

namespace quorvanta::terminal {
namespace {

namespace utf8 = support::utf8;

// Compared case-sensitively with the start of the finished title, after white space has been
// collapsed, so an entry containing a double space could never match.
constexpr std::array<std::string_view, 18> kRejectedBeginnings{
    "You are Codex",
    "## Memory",
    "## Skills",
    "<permissions instructions>",
    "<recommended_plugins>",
    "# AGENTS.md instructions",
    "<environment_context>",
    "# Context from my IDE setup:",
    "<turn_aborted>",
    "The following is the Codex agent history",
    ">>> TRANSCRIPT",
    "Hello memory agent",
    "You are a Claude-Mem",
    "Your previous response had no visible output",
    "[Your previous response had no visible output",
    "<ide_opened_file>",
    "<observed_from_primary_session>",
    "<system-reminder>",
};

// Must be lower case, because the tag they are searched in is lowered first. They match anywhere
// inside the brackets.
constexpr std::array<std::string_view, 4> kRejectedTags{"non-user", "not user input",
                                                        "request interrupted", "mode switch"};

// Covers U+0000 to U+001F, then U+007F to U+009F.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

std::string without_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t offset = 0; offset < text.size();) {
    const auto decoded = utf8::decode_at(text, offset);
    // Bytes that do not decode are copied through unchanged; only validly decoded control
    // characters are dropped.
    if (!decoded.valid || !is_control(decoded.code_point)) {
      out.append(text.substr(offset, decoded.length));
    }
    offset += decoded.length;
  }
  return out;
}

std::string_view trim_start(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto decoded = utf8::decode_at(text, begin);
    if (!decoded.valid || !utf8::is_whitespace(decoded.code_point)) break;
    begin += decoded.length;
  }
  return text.substr(begin);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    // Upper and lower case ASCII letters lie 32 apart: 'A' is 65 and 'a' is 97. Bytes of
    // multi-byte characters fall outside the range and stay intact.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// Pieces between runs of white space, joined by single spaces.
std::string collapse_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  for (std::size_t offset = 0; offset < text.size();) {
    const auto decoded = utf8::decode_at(text, offset);
    if (decoded.valid && utf8::is_whitespace(decoded.code_point)) {
      // Stays false while nothing has been written, which drops leading white space. A space is
      // written only before the next character, so trailing white space disappears as well.
      pending_space = !out.empty();
    } else {
      if (pending_space) out.push_back(' ');
      pending_space = false;
      out.append(text.substr(offset, decoded.length));
    }
    offset += decoded.length;
  }
  return out;
}

// The first `max` characters, or nothing when the text has no more than that.
std::optional<std::size_t> cut_after_characters(std::string_view text, std::size_t max) {
  std::size_t offset = 0;
  for (std::size_t count = 0; offset < text.size(); ++count) {
    // Returns a byte offset on a character boundary. With max 96, a text of 97 characters is cut
    // after the 96th, while one of exactly 96 leaves the loop first and yields nothing.
    if (count == max) return offset;
    offset += utf8::decode_at(text, offset).length;
  }
  return std::nullopt;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::optional<std::string> title_of_string_value(const Record* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return session_title_from_text(value->get_ref<const std::string&>());
}

}  // namespace

std::optional<std::string> session_title_from_text(std::string_view text) {
  const std::string cleaned = without_controls(text);
  std::string_view rest = trim_start(cleaned);
  if (rest.starts_with('[')) {
    const auto close = rest.find(']', 1);
    if (close != std::string_view::npos) {
      // For "[User] fix it" the closing bracket is at 5, inner becomes "user", and the title
      // continues with "fix it". A bracket that matches no known tag, as in "[draft] fix it",
      // stays part of the title.
      const std::string inner = ascii_lower(utf8::trim(rest.substr(1, close - 1)));
      for (const auto tag : kRejectedTags) {
        if (contains(inner, tag)) return std::nullopt;
      }
      if (contains(inner, "message from user") || inner == "user") {
        rest = trim_start(rest.substr(close + 1));
      }
    }
  }
  std::string title = collapse_whitespace(rest);
  if (title.empty()) return std::nullopt;
  for (const auto beginning : kRejectedBeginnings) {
    if (title.starts_with(beginning)) return std::nullopt;
  }
  // Checked after a user tag has been dropped, so a quoted transcript line behind such a tag is
  // refused too.
  if (is_embedded_transcript_message(title)) return std::nullopt;
  if (const auto cut = cut_after_characters(title, kMaxTitleCharacters)) {
    // The ellipsis comes on top of the limit, so a cut title has 97 characters.
    title.resize(*cut);
    title += "\u2026";
  }
  return title;
}

std::optional<std::string> session_title_from_value(const Record& content, std::string_view agent) {
  if (agent == "claude") {
    const auto text = claude_message_text(content);
    if (!text) return std::nullopt;
    return session_title_from_text(*text);
  }
  // An agent other than these two gets no title.
  if (agent != "codex") return std::nullopt;
  if (content.is_string()) return session_title_from_text(content.get_ref<const std::string&>());
  if (!content.is_array()) return std::nullopt;
  for (const auto& item : content) {
    const Record* value = find_key(item, {"text"});
    // "content" is consulted only when "text" is missing, not when "text" holds another type.
    if (value == nullptr) value = find_key(item, {"content"});
    // An item whose text is rejected as injected does not end the search; the first item that
    // gives a title wins.
    if (auto title = title_of_string_value(value)) return title;
  }
  return std::nullopt;
}

std::optional<std::string> claude_message_text(const Record& content) {
  std::string text;
  if (content.is_string()) {
    text = content.get<std::string>();
  } else if (content.is_array()) {
    bool first = true;
    for (const auto& element : content) {
      // Elements of other types are passed over without leaving a blank line.
      if (!string_equals(element, {"type"}, "text")) continue;
      const auto* part = find_string(element, {"text"});
      if (part == nullptr) continue;
      // A flag is used rather than a test for empty text, so an empty first part still counts: ""
      // and "a" give a line feed followed by "a".
      if (!first) text.push_back('\n');
      text += *part;
      first = false;
    }
  }
  // Trimming serves only this test; the text is returned with its outer white space.
  if (utf8::trim(text).empty()) return std::nullopt;
  return text;
}

bool is_embedded_transcript_message(std::string_view text) {
  if (!text.starts_with('[')) return false;
  const auto close = text.find("] ", 1);
  // In "[12] user: hi" the bracket is found at 3, the digits are at 1 and 2, and the rest starts
  // at 5 with "user:". A position of 1 means empty brackets.
  if (close == std::string_view::npos || close == 1) return false;
  for (std::size_t i = 1; i < close; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const auto rest = text.substr(close + 2);
  return rest.starts_with("user:") || rest.starts_with("assistant:") ||
         rest.starts_with("system:") || rest.starts_with("tool ");
}

}  // namespace quorvanta::terminal
