/*
 * Checks how the bytes a Git run wrote to its two output streams become the one text that
 * combined_output_bytes returns. Each row of a table gives both streams and the expected text, and
 * a single loop compares them.
 */
#include <gtest/gtest.h>

#include "git_command/git_command.hpp"

namespace quorvanta::git_command {
namespace {

// The row's name is printed when its comparison fails, which is the only way to tell the rows
// apart.
struct Case {
  const char* name;
  std::string stdout_bytes;
  std::string stderr_bytes;
  std::string combined;
};

TEST(CombinedOutput, KeepsWhatATerminalWouldFinallyShow) {
  // The window title row splits its literal after \x07, because a hex escape takes in every hex
  // digit that follows and the d of "done" is one.
  const Case cases[] = {
      {"progress rewritten with carriage returns", "",
       "Receiving objects:  50% (1/2)\rReceiving objects: 100% (2/2), done.\n",
       "Receiving objects: 100% (2/2), done."},
      {"carriage return right before the line feed empties the line", "kept\nvanishes\r\nafter\n",
       "", "kept\nafter"},
      {"blank lines and trailing spaces go", "\n\n  first  \n\n\t\nsecond \t\n\n", "",
       "first\nsecond"},
      {"Unicode white space counts as white space", "line\u00a0\u3000\n\u2003\nnext\u2028\n", "",
       "line\nnext"},
      {"standard output comes first", "out\n", "err\n", "out\nerr"},
      {"only standard error, without a leading line feed", "", "fatal: nope\n", "fatal: nope"},
      {"only standard output, without a trailing line feed", "done\n\n", "\n", "done"},
      {"nothing at all", "", "", ""},
      {"invalid UTF-8 becomes U+FFFD", "bad \xff byte\n", "", "bad \uFFFD byte"},
      {"last line without a line feed is kept", "a\nb", "", "a\nb"},
      {"erase-to-end-of-line after a remote's progress goes", "",
       "remote: Counting objects: 100% (3/3), done.\x1b[K\nremote: Total 3\x1b[K\n",
       "remote: Counting objects: 100% (3/3), done.\nremote: Total 3"},
      {"colours and a window title go, the text stays",
       "\x1b[1;31mCONFLICT\x1b[m (content)\n\x1b]0;title\x07" "done\n", "", "CONFLICT (content)\ndone"},
      {"a lone escape at the end goes", "text\x1b", "", "text"},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports each failing row.
  for (const auto& c : cases) {
    EXPECT_EQ(combined_output_bytes(c.stdout_bytes, c.stderr_bytes), c.combined) << c.name;
  }
}

}  // namespace
}  // namespace quorvanta::git_command
