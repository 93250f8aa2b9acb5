/*
 * Pins which JSON values the argument decoders accept, and the exact refusal text for the others.
 * The tests call the decoders directly, with no app or command in between, so a failure here
 * points at decoding alone. Messages are compared whole, so a change in wording, quoting or the
 * order of names breaks a case.
 */
#include <gtest/gtest.h>

#include "commands/argument_decoding.hpp"

namespace quorvanta::commands::arguments {
namespace {

TEST(VariantArgument, AcceptsNameOrSingleKeyObjectAndRefusesTheRestWithReaderReasons) {
  // The refusal for an unknown name lists these in this order, so reordering them changes the
  // expected texts below.
  const std::initializer_list<std::string_view> names = {"checkout", "trackRemote", "fastForward",
                                                         "resetToRemote"};
  struct Case {
    Json value;
    std::string expected;  // the name, or the refusal
    bool accepted;
  };
  const Case cases[] = {
      {"fastForward", "fastForward", true},
      {{{"fastForward", nullptr}}, "fastForward", true},
      {"FastForward",
       "unknown variant `FastForward`, expected one of `checkout`, `trackRemote`, `fastForward`, "
       "`resetToRemote`",
       false},
      {{{"rebase", nullptr}},
       "unknown variant `rebase`, expected one of `checkout`, `trackRemote`, `fastForward`, "
       "`resetToRemote`",
       false},
      {Json::object(), "invalid value: map, expected map with a single key", false},
      {{{"checkout", nullptr}, {"fastForward", nullptr}},
       "invalid value: map, expected map with a single key", false},
      {{{"checkout", 1}}, "invalid type: integer `1`, expected unit", false},
      {3, "invalid type: integer `3`, expected string or map", false},
      {true, "invalid type: boolean `true`, expected string or map", false},
      {Json::array({"checkout"}), "invalid type: sequence, expected string or map", false},
      {nullptr, "invalid type: null, expected string or map", false},
  };
  for (const auto& c : cases) {
    const auto name = decode_variant_name(c.value, names);
    // This has to stop the test on a mismatch: the next line reads the value or the error
    // according to c.accepted, and only the matching one exists.
    ASSERT_EQ(name.has_value(), c.accepted) << c.value.dump();
    EXPECT_EQ(c.accepted ? *name : name.error(), c.expected) << c.value.dump();
  }
}

TEST(ScalarArgument, RefusesWithTheReaderInvalidTypeOrValueMessage) {
  // The number has the right type but exceeds 4294967295, the largest u32, hence "invalid value"
  // and not "invalid type".
  EXPECT_EQ(Decoder<std::uint32_t>::decode(Json(5'000'000'000ull)).error(),
            "invalid value: integer `5000000000`, expected u32");
  EXPECT_EQ(Decoder<std::uint64_t>::decode(Json("7")).error(),
            "invalid type: string \"7\", expected u64");
  EXPECT_EQ(Decoder<std::filesystem::path>::decode(Json(false)).error(),
            "invalid type: boolean `false`, expected path string");
  // Items count from 0, so the 2 after "a" is item 1.
  EXPECT_EQ(Decoder<std::vector<std::string>>::decode(Json::array({"a", 2})).error(),
            "item 1: invalid type: integer `2`, expected a string");
}

}  // namespace
}  // namespace quorvanta::commands::arguments
