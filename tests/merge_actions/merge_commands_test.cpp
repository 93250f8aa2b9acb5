/*
 * Checks how the merge commands decode their `mode` argument, without needing a repository. The
 * calls name paths that lead nowhere, so the error tells how far a call came: a decoding error, a
 * refusal of the strategy, or a failure to open the path. The expected texts are compared whole,
 * which makes their wording part of what callers can rely on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_directory.hpp"
#include "support/test_app.hpp"

namespace quorvanta::commands {
namespace {

// The mode is decoded by name before any work; a path that does not exist
// shows which modes got as far as opening the repository.
TEST(MergeModeArgument, AcceptsTheFiveNamesAsStringsOrUnitObjects) {
  testing::TempDirectory root;
  const auto absent = (root.path() / "absent").string();
  testing::TestApp app;
  // The commit values `h` and `t` are no real ids. They are never compared with anything, because
  // the path fails first.
  const auto call = [&](const Json& mode) {
    return app.call("execute_merge_into_branch", {{"path", absent},
                                                  {"destination", "topic"},
                                                  {"source", "main"},
                                                  {"expectedHead", "h"},
                                                  {"expectedTarget", "t"},
                                                  {"mode", mode}});
  };
  // The furthest a call can get here. Seeing this error means that the mode was decoded and
  // accepted for a branch that isn't checked out.
  const std::string opened = "repository path does not exist: " + absent;
  const std::string needs_checkout =
      "this merge strategy requires the destination to be checked out";
  const std::string prefix = "invalid args `mode` for command `execute_merge_into_branch`: ";
  const std::string names =
      "expected one of `default`, `intoWorkingTree`, `noFastForward`, `rebaseAndMerge`, "
      "`squashMerge`";
  // A mode is a string or an object with the name as its single key and null as its value; both
  // forms must lead to the same result. Names match by exact case, so `SquashMerge` is unknown
  // although `squashMerge` is accepted. An empty object and a number fail on their shape, before a
  // name is looked for.
  const std::vector<std::pair<Json, std::string>> cases = {
      {"default", opened},
      {"noFastForward", opened},
      {"squashMerge", opened},
      {"intoWorkingTree", needs_checkout},
      {"rebaseAndMerge", needs_checkout},
      {Json{{"squashMerge", nullptr}}, opened},
      {Json{{"rebaseAndMerge", nullptr}}, needs_checkout},
      {"SquashMerge", prefix + "unknown variant `SquashMerge`, " + names},
      {"squash", prefix + "unknown variant `squash`, " + names},
      {Json::object(), prefix + "invalid value: map, expected map with a single key"},
      {7, prefix + "invalid type: integer `7`, expected string or map"},
  };
  for (const auto& [mode, error] : cases) {
    const auto answer = call(mode);
    ASSERT_FALSE(answer) << mode.dump();
    EXPECT_EQ(answer.error(), error) << mode.dump();
  }
}

// Two calls together fix the order of decoding. The first lacks just `mode` and is told so. The
// second has an unknown mode and lacks `expectedTarget`, and the error names `expectedTarget`: the
// other arguments are decoded before the mode is looked at.
TEST(MergeModeArgument, IsRequiredAndDecodedLast) {
  testing::TestApp app;
  const auto missing = app.call("execute_merge", {{"path", "/nowhere"},
                                                  {"target", "topic"},
                                                  {"sourceName", "topic"},
                                                  {"expectedHead", "h"},
                                                  {"expectedTarget", "t"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "invalid args `mode` for command `execute_merge`: command execute_merge missing "
            "required key mode");
  const auto first_missing = app.call("execute_merge", {{"path", "/nowhere"},
                                                        {"target", "topic"},
                                                        {"sourceName", "topic"},
                                                        {"expectedHead", "h"},
                                                        {"mode", "bogus"}});
  ASSERT_FALSE(first_missing);
  EXPECT_EQ(first_missing.error(),
            "invalid args `expectedTarget` for command `execute_merge`: command execute_merge "
            "missing required key expectedTarget");
}

}  // namespace
}  // namespace quorvanta::commands
