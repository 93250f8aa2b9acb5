// The run-workflow form through the commands the window calls, with a
// stand-in `gh` that records each call's arguments and standard input.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosting/github_answers.hpp"
#include "hosting/hosting_harness.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::hosting {
namespace {

using tool_compatibility::CapabilityStatus;
using Arguments = std::vector<std::string>;

const Arguments kDispatch = {"api", "-X", "POST", "repos/o/r/actions/workflows/9/dispatches",
                             "--input", "-"};
const std::string kInvalidInputs = "Workflow inputs are invalid or exceed GitHub's limits.";
const std::string kBadReference = "Choose a valid branch or tag.";
const std::string kBadDefinitionReference = "Choose a valid branch or tag for workflow inputs.";

Json dispatch(Json reference, Json inputs) {
  return {{"repository", "o/r"}, {"workflowId", 9}, {"reference", std::move(reference)},
          {"inputs", std::move(inputs)}};
}

Json inputs_of(std::size_t count, const Json& value = "x") {
  Json inputs = Json::object();
  for (std::size_t i = 0; i < count; ++i) inputs["input_" + std::to_string(i)] = value;
  return inputs;
}

Json named_list(std::size_t count, const std::string& prefix) {
  Json list = Json::array();
  for (std::size_t i = 0; i < count; ++i) list.push_back({{"name", prefix + std::to_string(i)}});
  return list;
}

TEST(WorkflowDispatch, ChecksTheFormBeforeAnyRun) {
  testing::HostingHarness harness;
  harness.gh.answer(kDispatch, "");
  struct Case {
    Json arguments;
    std::string message;  // empty: passes to `gh`
  };
  const Case cases[] = {
      {{{"repository", "o"}, {"workflowId", 0}, {"reference", "main"}, {"inputs", Json::object()}},
       "Unsupported GitHub repository mapping."},
      {{{"repository", "o/r"}, {"workflowId", 0}, {"reference", "main"}, {"inputs", Json::object()}},
       "Unsupported workflow ID."},
      {dispatch(std::string(266, 'r'), Json::object()), ""},
      {dispatch(std::string(267, 'r'), Json::object()), kBadReference},
      {dispatch("", Json::object()), kBadReference},
      {dispatch("-main", Json::object()), kBadReference},
      {dispatch("ma\tin", Json::object()), kBadReference},
      {dispatch("ma\u0085in", Json::object()), kBadReference},
      {dispatch("../main", Json::object()), kBadReference},
      {dispatch("release/1", Json::object()), ""},
      {dispatch("ma\xffin", Json::object()), kBadReference},
      {dispatch("main", inputs_of(25)), ""},
      {dispatch("main", inputs_of(26)), kInvalidInputs},
      {dispatch("main", {{"a", 1}, {"a_b", true}, {"a-B9", 1.5}}), ""},
      {dispatch("main", {{"", "x"}}), kInvalidInputs},
      {dispatch("main", {{std::string(100, 'n'), "x"}}), ""},
      {dispatch("main", {{std::string(101, 'n'), "x"}}), kInvalidInputs},
      {dispatch("main", {{"a b", "x"}}), kInvalidInputs},
      {dispatch("main", {{"a.b", "x"}}), kInvalidInputs},
      {dispatch("main", {{"caf\u00e9", "x"}}), kInvalidInputs},
      {dispatch("main", {{"value", nullptr}}), kInvalidInputs},
      {dispatch("main", {{"value", Json::array()}}), kInvalidInputs},
      {dispatch("main", {{"value", Json::object()}}), kInvalidInputs},
      {dispatch("main", {{"value", "caf\xe9"}}), kInvalidInputs},
      // Its own text fits; with the rest of the body around it, the body does not.
      {dispatch("main", {{"value", std::string(65'533, 'v')}}),
       "Workflow inputs exceed GitHub's size limit."},
      {dispatch("main", {{"value", std::string(65'534, 'v')}}), kInvalidInputs},
      {dispatch("main", inputs_of(10, std::string(10'000, 'v'))),
       "Workflow inputs exceed GitHub's size limit."},
  };
  std::size_t passed = 0;
  for (const auto& c : cases) {
    const auto answer = harness.call("dispatch_hosting_workflow", c.arguments);
    if (c.message.empty()) {
      EXPECT_EQ(answer, Json(nullptr)) << c.arguments.dump().substr(0, 200);
      ++passed;
    } else {
      EXPECT_EQ(answer, std::unexpected(c.message)) << c.arguments.dump().substr(0, 200);
    }
  }
  EXPECT_EQ(harness.gh.calls().size(), passed);
  const auto not_a_map = harness.call("dispatch_hosting_workflow", dispatch("main", Json::array()));
  ASSERT_FALSE(not_a_map);
  EXPECT_TRUE(not_a_map.error().starts_with(
      "invalid args `inputs` for command `dispatch_hosting_workflow`"));
}

TEST(WorkflowDispatch, TheBodyTravelsOnStandardInputOnly) {
  testing::HostingHarness harness;
  harness.gh.answer(kDispatch, "\n");
  ASSERT_EQ(harness.call("dispatch_hosting_workflow", dispatch("main", Json::object())),
            Json(nullptr));
  EXPECT_EQ(harness.gh.stdin_of(0), R"({"inputs":{},"ref":"main"})");

  // Values that would be options on a command line stay in the body, which
  // keeps its keys in byte order and its text unescaped.
  const Json inputs = {{"target", "--input=secret"}, {"Zeta", true}, {"alpha", "caf\u00e9"}};
  ASSERT_EQ(harness.call("dispatch_hosting_workflow", dispatch("-X", inputs)),
            std::unexpected(kBadReference));
  ASSERT_EQ(harness.call("dispatch_hosting_workflow", dispatch("release/1", inputs)),
            Json(nullptr));
  EXPECT_EQ(harness.gh.calls(), (std::vector<Arguments>{kDispatch, kDispatch}));
  EXPECT_EQ(harness.gh.stdin_of(1),
            "{\"inputs\":{\"Zeta\":true,\"alpha\":\"caf\u00e9\",\"target\":\"--input=secret\"},"
            "\"ref\":\"release/1\"}");
  EXPECT_EQ(testing::verdict(harness.observation("gh_workflow_dispatch")),
            std::pair(CapabilityStatus::Supported,
                      std::string("GitHub accepted a workflow dispatch request.")));
}

TEST(WorkflowDispatch, TheAnswerNamesTheRunOnlyWhenItIsThisRepositorys) {
  struct Case {
    std::string output;
    Json answer;
    CapabilityStatus status;
  };
  const std::string unfamiliar =
      "GitHub accepted the request, but returned an unfamiliar response; the run URL is "
      "unavailable.";
  const Case cases[] = {
      {R"({"html_url":"https://github.com/o/r/actions/runs/77"})",
       "https://github.com/o/r/actions/runs/77", CapabilityStatus::Supported},
      {R"({"html_url":"https://github.com/o/other/actions/runs/77"})", nullptr,
       CapabilityStatus::Unverified},
      {"not json", nullptr, CapabilityStatus::Unverified},
  };
  for (const auto& c : cases) {
    testing::HostingHarness harness;
    harness.gh.answer(kDispatch, c.output);
    EXPECT_EQ(harness.call("dispatch_hosting_workflow", dispatch("main", Json::object())), c.answer)
        << c.output;
    EXPECT_EQ(testing::verdict(harness.observation("gh_workflow_dispatch")).first, c.status);
  }
  testing::HostingHarness refused;
  refused.gh.answer(kDispatch, "", 1, "unknown flag: --input\n");
  const auto answer = refused.call("dispatch_hosting_workflow", dispatch("main", Json::object()));
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().find("does not support"), std::string::npos) << answer.error();
  EXPECT_EQ(testing::verdict(refused.observation("gh_workflow_dispatch")).first,
            CapabilityStatus::Unsupported);
}

TEST(WorkflowDispatch, TheDefinitionReadsBranchesOnlyWithoutAReference) {
  testing::HostingHarness harness;
  harness.gh.answer({"api", "repos/o/r"}, R"({"default_branch":"main"})");
  harness.gh.answer({"workflow", "view", "9", "--yaml", "--repo", "o/r"}, "on: workflow_dispatch\n");
  harness.gh.answer({"workflow", "view", "9", "--yaml", "--repo", "o/r", "--ref", "refs/tags/v1.0"},
                    "on: push\n");
  harness.gh.answer({"api", "repos/o/r/branches?per_page=100&page=1"},
                    named_list(2, "b").dump());

  const auto plain =
      harness.call("query_workflow_dispatch_definition", {{"repository", "o/r"}, {"workflowId", 9}});
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->dump(),
            R"({"defaultBranch":"main","workflowYaml":"on: workflow_dispatch\n","references":[{"name":"b0","kind":"branch"},{"name":"b1","kind":"branch"}],"referencesComplete":true})");
  const auto at_tag = harness.call("query_workflow_dispatch_definition",
                                   {{"repository", "o/r"}, {"workflowId", 9}, {"reference", "refs/tags/v1.0"}});
  ASSERT_TRUE(at_tag) << at_tag.error();
  EXPECT_EQ((*at_tag)["workflowYaml"], "on: push\n");
  EXPECT_EQ((*at_tag)["references"], Json::array());
  EXPECT_EQ((*at_tag)["referencesComplete"], false);
  EXPECT_EQ(harness.gh.calls().size(), 5U);

  for (const std::string& reference : std::vector<std::string>{"main", "refs/heads/", "refs/remotes/origin/main", "refs/tags/-v1", "refs/heads/a\tb", "refs/heads/../x", "refs/tags/v1.lock",
        "refs/heads/" + std::string(256, 'b')}) {
    EXPECT_EQ(harness.call("query_workflow_dispatch_definition",
                           {{"repository", "o/r"}, {"workflowId", 9}, {"reference", reference}}),
              std::unexpected(kBadDefinitionReference))
        << reference;
  }
  const auto longest = harness.call("query_workflow_dispatch_definition",
                                    {{"repository", "o/r"},
                                     {"workflowId", 9},
                                     {"reference", "refs/heads/" + std::string(255, 'b')}});
  ASSERT_FALSE(longest);
  EXPECT_NE(longest.error(), kBadDefinitionReference);
  EXPECT_EQ(harness.gh.calls().size(), 7U);  // the repository and the file view, not answered
}

TEST(WorkflowDispatch, ListsAreReadPageByPage) {
  testing::HostingHarness harness;
  harness.gh.answer({"api", "repos/o/r/tags?per_page=100&page=1"}, named_list(100, "v").dump());
  harness.gh.answer({"api", "repos/o/r/tags?per_page=100&page=2"}, "[]");
  const auto tags = harness.call("query_workflow_dispatch_tags", {{"repository", "o/r"}});
  ASSERT_TRUE(tags) << tags.error();
  EXPECT_EQ((*tags)["references"].size(), 100U);
  EXPECT_EQ((*tags)["references"][99], Json({{"name", "v99"}, {"kind", "tag"}}));
  EXPECT_EQ((*tags)["referencesComplete"], true);

  const auto environments = [](std::uint64_t total, std::size_t count) {
    return Json{{"total_count", total}, {"environments", named_list(count, "env")}}.dump();
  };
  harness.gh.answer({"api", "repos/o/r/environments?per_page=100&page=1"}, environments(5, 3));
  harness.gh.answer({"api", "repos/o/r/environments?per_page=100&page=2"}, environments(5, 0));
  EXPECT_EQ(harness.call("query_workflow_environments", {{"repository", "o/r"}}),
            std::unexpected(std::string("GitHub environment pagination was incomplete.")));
  EXPECT_EQ(testing::verdict(harness.observation("gh_workflow_environments")).first,
            CapabilityStatus::Unsupported);

  testing::HostingHarness empty;
  empty.gh.answer({"api", "repos/o/r/environments?per_page=100&page=1"}, environments(0, 0));
  EXPECT_EQ(empty.call("query_workflow_environments", {{"repository", "o/r"}}),
            Json({{"names", Json::array()}, {"complete", true}}));
}

TEST(WorkflowDispatch, TheWorkflowFileMustBeTextOfAReadableSize) {
  const Arguments view = {"workflow", "view", "9", "--yaml", "--repo", "o/r"};
  struct Case {
    std::string shell;  // prints the file
    std::string message;
  };
  const Case cases[] = {
      {"printf '\\n  \\n\\t\\n'", "GitHub workflow definition was empty or too large."},
      {testing::shell_bytes(1'048'577), "GitHub workflow definition was empty or too large."},
      {"printf 'on: \\377\\n'", "GitHub workflow definition was not valid UTF-8."},
      {testing::shell_bytes(1'048'576), ""},
  };
  for (const auto& c : cases) {
    testing::HostingHarness harness;
    harness.gh.script(view, c.shell);
    const auto answer =
        harness.call("query_workflow_manual_dispatch", {{"repository", "o/r"}, {"workflowId", 9}});
    if (c.message.empty()) {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(answer->get<std::string>().size(), 1'048'576U);
    } else {
      EXPECT_EQ(answer, std::unexpected(c.message));
      EXPECT_EQ(testing::verdict(harness.observation("gh_workflow_definition")).first,
                CapabilityStatus::Unverified);
    }
  }
}

}  // namespace
}  // namespace quorvanta::hosting
