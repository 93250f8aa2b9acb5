#include "terminal/utf8_stream.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvanta::terminal {
namespace {

// Pieces in, the text of each piece and of the end out.
TEST(Utf8Stream, HoldsACutCharacterAndReplacesOnlyInvalidBytes) {
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    std::vector<std::string> pieces;
    std::vector<std::string> texts;  // one per piece, then the end
  };
  const std::vector<Case> cases{
      {{"a\xC3", "\xA9z"}, {"a", "\xC3\xA9z", ""}},
      {{"\xE2", "\x82", "\xAC"}, {"", "", "\xE2\x82\xAC", ""}},
      {{"\xF0\x9F\x98", "\x80!"}, {"", "\xF0\x9F\x98\x80!", ""}},
      {{"x\xC3"}, {"x", replacement}},                       // the stream ends inside it
      {{"\xFF", "ok"}, {replacement, "ok", ""}},             // never valid
      // Never a valid start: one replacement per byte, as if the pieces came whole.
      {{"\xE0\x80", "\x80"}, {replacement + replacement, replacement, ""}},
      {{"\xC3", "z"}, {"", replacement + "z", ""}},          // the next piece breaks it
  };
  for (const auto& [pieces, texts] : cases) {
    Utf8Stream stream;
    std::vector<std::string> got;
    for (const auto& piece : pieces) got.push_back(stream.decode(piece));
    got.push_back(stream.finish());
    EXPECT_EQ(got, texts) << ::testing::PrintToString(pieces);
  }
}

}  // namespace
}  // namespace quorvanta::terminal
