/*
 * Checks how a session's title is derived from the text of its messages, and which messages give
 * no title. Plain text is cleaned, stripped of a user tag, tested against rejected beginnings and
 * cut to length. Record content is first reduced to text by rules that depend on the agent. The
 * last test covers the reading of claude messages and the recognition of quoted transcript lines
 * on their own.
 */
#include "terminal/session_titles.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvanta::terminal {
namespace {

// The count is in pieces and not in bytes: 96 two-byte pieces make 192 bytes.
std::string repeat(std::string_view piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

TEST(SessionTitles, TitleOfText) {
  // Added after the 96 characters that are kept, so a shortened title has 97. Ninety-six emoji
  // take 384 bytes and still stay whole.
  const std::string ellipsis = "\u2026";
  struct Case {
    std::string text;
    std::optional<std::string> title;
  };
  // Control characters, line breaks and tabs among them, are removed without leaving a space,
  // which is why "line" and "second" run together; other white space collapses to one space. A
  // user tag is cut off and the rest becomes the title, whereas an interruption, non-user or mode
  // switch tag rejects the text along with whatever follows it. Other bracketed words stay.
  const std::vector<Case> cases{
      {"first line\nsecond line", "first linesecond line"},
      {"  tabs\tjoin\r\nwords  ", "tabsjoinwords"},
      {"a\u00A0\u2003 b", "a b"},
      {"x\u0085y", "xy"},
      {"", std::nullopt},
      {" \n\t ", std::nullopt},
      // Bracket tags.
      {"[Request Interrupted by user]", std::nullopt},
      {"[request interrupted by user for tool use] more", std::nullopt},
      {"[NON-USER note] hi", std::nullopt},
      {"[Mode Switch] plan", std::nullopt},
      {"[Message from user]   fix    the   build ", "fix the build"},
      {"[ USER ]", std::nullopt},
      {"[ USER ]  hi", "hi"},
      {"[users] hi", "[users] hi"},
      {"[note] hi", "[note] hi"},
      {"[ no closing bracket", "[ no closing bracket"},
      // Length, counted in characters.
      {repeat("a", 96), repeat("a", 96)},
      {repeat("a", 97), repeat("a", 96) + ellipsis},
      {repeat("\xC3\xA9", 96), repeat("\xC3\xA9", 96)},
      {repeat("\xF0\x9F\x98\x80", 96), repeat("\xF0\x9F\x98\x80", 96)},
      {repeat("\xF0\x9F\x98\x80", 97), repeat("\xF0\x9F\x98\x80", 96) + ellipsis},
      // Rejected beginnings, tested after white space is collapsed.
      {"<system-reminder>", std::nullopt},
      {"<system-reminder>remember this</system-reminder>", std::nullopt},
      {"please read <system-reminder>", "please read <system-reminder>"},
      {"## Memory of the project", std::nullopt},
      {"##  Memory of the project", std::nullopt},
      {"\n\tYou are Codex, a coding agent", std::nullopt},
      {"# AGENTS.md instructions for /work", std::nullopt},
      {"[Your previous response had no visible output]", std::nullopt},
      {"you are codex", "you are codex"},
      // Quoted transcript lines.
      {"[12] user: hi", std::nullopt},
      {"[1a] user: hi", "[1a] user: hi"},
  };
  // Bracket tags match in any letter case, but the rejected beginnings need exact case, so "you
  // are codex" remains a title. They count only at the start of the text.
  for (const auto& c : cases) {
    EXPECT_EQ(session_title_from_text(c.text), c.title) << c.text;
  }
}

TEST(SessionTitles, TitleOfRecordContent) {
  struct Case {
    Record content;
    std::string agent;
    std::optional<std::string> title;
  };
  // For claude only the text blocks count, and they are joined without a visible separator. For
  // codex a block whose text is not a string yields nothing, even if it also has content, and a
  // block of environment context is passed over for the next one. A number as content, or an agent
  // other than these two, gives no title.
  const std::vector<Case> cases{
      {"hello", "claude", "hello"},
      {Record::array({{{"type", "tool_result"}, {"content", "out"}},
                      {{"type", "text"}, {"text", "first"}},
                      {{"type", "text"}, {"text", "second"}}}),
       "claude", "firstsecond"},
      {Record::array({{{"type", "tool_result"}, {"content", "out"}}}), "claude", std::nullopt},
      {"hello", "codex", "hello"},
      {Record::array({{{"type", "input_image"}, {"image_url", "data:x"}},
                      {{"type", "input_text"}, {"text", "look at this"}}}),
       "codex", "look at this"},
      {Record::array({{{"text", 5}, {"content", "ignored: text is present"}},
                      {{"content", "<environment_context>/work</environment_context>"}},
                      {{"content", "from content"}}}),
       "codex", "from content"},
      {42, "codex", std::nullopt},
      {"hello", "gemini", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(session_title_from_value(c.content, c.agent), c.title) << c.content << c.agent;
  }
}

TEST(SessionTitles, ClaudeMessageTextAndQuotedTranscriptLines) {
  // The text comes back untrimmed, unlike a title, but white space alone counts as no text.
  EXPECT_EQ(claude_message_text("  hi  "), "  hi  ");
  EXPECT_EQ(claude_message_text(" \n "), std::nullopt);
  EXPECT_EQ(claude_message_text(7), std::nullopt);
  // Blocks of another type and text that is not a string are skipped without leaving an empty line
  // between "a" and "b".
  EXPECT_EQ(claude_message_text(Record::array({{{"type", "text"}, {"text", "a"}},
                                               {{"type", "thinking"}, {"thinking", "t"}},
                                               {{"type", "text"}, {"text", 3}},
                                               {{"type", "text"}, {"text", "b"}}})),
            "a\nb");

  // A quoted line starts at the first character with digits in brackets, one space and a role.
  // User, assistant and system need a colon after them; tool needs only a space, which keeps
  // "toolbox" out.
  const std::vector<std::pair<std::string, bool>> lines{
      {"[12] user: hi", true},      {"[3] assistant: ok", true}, {"[3] system: x", true},
      {"[3] tool ls", true},        {"[1a] user: hi", false},    {"[] user: hi", false},
      {"[3] user", false},          {"[3]user: hi", false},      {" [3] user: hi", false},
      {"[3] toolbox", false},
  };
  for (const auto& [text, quoted] : lines) {
    EXPECT_EQ(is_embedded_transcript_message(text), quoted) << text;
  }
}

}  // namespace
}  // namespace quorvanta::terminal
