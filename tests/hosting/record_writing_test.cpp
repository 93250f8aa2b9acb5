#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hosting/detail/record_writing.hpp"

namespace quorvanta::hosting::detail {
namespace {

struct Step {
  std::string name;
};
Json to_json(const Step& step) { return record({{"name", step.name}}); }

// Every field kind a hosting record holds, written by the one rule, with the
// keys in the order the record gives them (not sorted).
TEST(HostingRecordWriter, WritesEachFieldKindInTheGivenOrder) {
  const std::optional<std::string> absent;
  const std::optional<std::string> present = "done";
  const std::optional<Step> absent_step;
  const std::vector<Step> steps = {{"build"}, {"test"}};
  const std::vector<std::string> names = {"b", "a"};
  const std::map<std::string, std::string> sources = {{"z.yml", "1"}, {"a.yml", "2"}};
  const std::map<std::string, std::string> no_sources;

  const Json written = record({
      {"zeta", 3},
      {"conclusion", absent},
      {"status", present},
      {"step", Step{"lint"}},
      {"missingStep", absent_step},
      {"steps", steps},
      {"noSteps", std::vector<Step>{}},
      {"names", names},
      {"sources", sources},
      {"noSources", no_sources},
      {"provider", std::string_view("github")},
  });

  const Json expected = Json::parse(R"({
    "zeta": 3, "conclusion": null, "status": "done", "step": {"name": "lint"},
    "missingStep": null, "steps": [{"name": "build"}, {"name": "test"}], "noSteps": [],
    "names": ["b", "a"], "sources": {"a.yml": "2", "z.yml": "1"}, "noSources": {},
    "provider": "github"})");
  EXPECT_EQ(written.dump(), expected.dump());
}

}  // namespace
}  // namespace quorvanta::hosting::detail
