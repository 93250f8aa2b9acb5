// Commands of local branches and tags: checking out a branch or a commit,
// creating, resetting, renaming and deleting branches, their upstreams and
// the reset to an upstream, and creating, renaming and deleting tags.

#include <fmt/format.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "branch_actions/branch_changes.hpp"
#include "branch_actions/checkout.hpp"
#include "branch_actions/deletion.hpp"
#include "branch_actions/tag_shorthand.hpp"
#include "branch_actions/tags.hpp"
#include "branch_actions/upstream.hpp"
#include "branch_actions/upstream_reset.hpp"
#include "commands/areas.hpp"
#include "commands/argument_decoding.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"
#include "support/json_enum.hpp"
#include "support/json_record.hpp"

namespace quorvanta::commands {

namespace arguments {

template <>
struct Decoder<branch_actions::BranchCheckoutMode> {
  static std::expected<branch_actions::BranchCheckoutMode, std::string> decode(const Json& value) {
    return branch_actions::branch_checkout_mode_from_json(value);
  }
};

namespace {

using support::json::describe_value;
using support::json::invalid_type;

template <typename T>
std::expected<T, std::string> unsigned_field(const Json& value, std::string_view expected) {
  if (auto number = support::json::as_unsigned<T>(value)) return *number;
  if (value.is_number_integer()) {
    return std::unexpected(fmt::format("invalid value: {}, expected {}", describe_value(value), expected));
  }
  return std::unexpected(invalid_type(value, expected));
}

}  // namespace

template <>
struct Decoder<branch_actions::upstream_reset::BranchUpstreamResetPlan> {
  static std::expected<branch_actions::upstream_reset::BranchUpstreamResetPlan, std::string> decode(
      const Json& value) {
    auto values = support::json::record_values(value, "BranchUpstreamResetPlan",
                                               {"contractVersion", "branch", "upstream", "head",
                                                "target", "current", "localAhead", "remoteAhead"},
                                               8);
    if (!values) return std::unexpected(std::move(values.error()));
    const auto& fields = *values;
    branch_actions::upstream_reset::BranchUpstreamResetPlan plan;
    auto version = unsigned_field<std::uint32_t>(fields[0], "u32");
    if (!version) return std::unexpected(version.error());
    plan.contract_version = *version;
    std::string* texts[] = {&plan.branch, &plan.upstream, &plan.head, &plan.target};
    for (std::size_t index = 0; index < 4; ++index) {
      auto text = Decoder<std::string>::decode(fields[index + 1]);
      if (!text) return std::unexpected(text.error());
      *texts[index] = std::move(*text);
    }
    auto current = Decoder<bool>::decode(fields[5]);
    if (!current) return std::unexpected(current.error());
    plan.current = *current;
    auto local_ahead = unsigned_field<std::uint64_t>(fields[6], "u64");
    if (!local_ahead) return std::unexpected(local_ahead.error());
    auto remote_ahead = unsigned_field<std::uint64_t>(fields[7], "u64");
    if (!remote_ahead) return std::unexpected(remote_ahead.error());
    plan.local_ahead = *local_ahead;
    plan.remote_ahead = *remote_ahead;
    return plan;
  }
};

}  // namespace arguments

namespace {

using Text = std::optional<std::string>;

// A branch action's record as the command's JSON, or the failure's text.
template <typename Record>
std::expected<Json, std::string> branch_answer(branch_actions::Result<Record> result) {
  if (!result) return std::unexpected(result.error().message());
  using branch_actions::write_json;
  using branch_actions::upstream_reset::write_json;
  using repository::write_json;
  return write_json(*result);
}

}  // namespace

void register_branch_commands(CommandRegistry& registry) {
  using branch_actions::BranchCheckoutMode;
  using branch_actions::upstream_reset::BranchUpstreamResetPlan;

  registry.add(
      "plan_branch_checkout",
      [](std::string path, std::string branch, Text remote) {
        return run_blocking(
            [&] { return branch_answer(branch_actions::plan_branch_checkout(path, branch, remote)); });
      },
      "path", "branch", "remote");
  registry.add(
      "execute_branch_checkout",
      [](std::string path, std::string branch, Text remote, BranchCheckoutMode mode) {
        return run_blocking([&] {
          return branch_answer(branch_actions::execute_branch_checkout(path, branch, remote, mode));
        });
      },
      "path", "branch", "remote", "mode");
  registry.add(
      "execute_commit_checkout",
      [](std::string path, std::string commit) {
        return run_blocking(
            [&] { return branch_answer(branch_actions::execute_commit_checkout(path, commit)); });
      },
      "path", "commit");
  registry.add(
      "create_branch",
      [](std::string path, std::string branch, std::string start_point) {
        return run_blocking(
            [&] { return branch_answer(branch_actions::create_branch(path, branch, start_point)); });
      },
      "path", "branch", "startPoint");
  registry.add(
      "reset_existing_branch",
      [](std::string path, std::string branch, std::string start_point) {
        return run_blocking([&] {
          return branch_answer(branch_actions::reset_existing_branch(path, branch, start_point));
        });
      },
      "path", "branch", "startPoint");
  registry.add(
      "rename_branch",
      [](std::string path, std::string branch, std::string new_branch,
         std::string expected_target) {
        return run_blocking([&] {
          return branch_answer(
              branch_actions::rename_branch(path, branch, new_branch, expected_target));
        });
      },
      "path", "branch", "newBranch", "expectedTarget");
  registry.add(
      "plan_branch_deletion",
      [](std::string path, std::string branch) {
        return run_blocking(
            [&] { return branch_answer(branch_actions::plan_branch_deletion(path, branch)); });
      },
      "path", "branch");
  registry.add(
      "delete_branch",
      [](std::string path, std::string branch, std::string expected_target, bool force) {
        return run_blocking([&] {
          return branch_answer(branch_actions::delete_branch(path, branch, expected_target, force));
        });
      },
      "path", "branch", "expectedTarget", "force");
  registry.add(
      "delete_branch_and_worktree",
      [](std::string path, std::string branch, std::string expected_target,
         std::string expected_worktree, bool force) {
        return run_blocking([&] {
          return branch_answer(branch_actions::delete_branch_and_worktree(
              path, branch, expected_target, expected_worktree, force));
        });
      },
      "path", "branch", "expectedTarget", "expectedWorktree", "force");

  registry.add(
      "query_branch_upstream",
      [](std::string path, std::string branch, std::string expected_target) {
        return run_blocking([&] {
          return branch_answer(branch_actions::query_branch_upstream(path, branch, expected_target));
        });
      },
      "path", "branch", "expectedTarget");
  registry.add(
      "change_branch_upstream",
      [](std::string path, std::string branch, Text upstream, std::string expected_target) {
        return run_blocking([&] {
          return branch_answer(
              branch_actions::change_branch_upstream(path, branch, upstream, expected_target));
        });
      },
      "path", "branch", "upstream", "expectedTarget");
  registry.add(
      "plan_branch_upstream_reset",
      [](std::string path, std::string branch, std::string upstream) {
        return run_blocking([&] {
          return branch_answer(
              branch_actions::upstream_reset::plan_branch_upstream_reset(path, branch, upstream));
        });
      },
      "path", "branch", "upstream");
  registry.add(
      "execute_branch_upstream_reset",
      [](std::string path, BranchUpstreamResetPlan plan) {
        return run_blocking([&] {
          return branch_answer(
              branch_actions::upstream_reset::execute_branch_upstream_reset(path, plan));
        });
      },
      "path", "plan");

  registry.add(
      "create_tag",
      [](std::string path, std::string tag, std::string target) {
        return run_blocking([&] { return branch_answer(branch_actions::create_tag(path, tag, target)); });
      },
      "path", "tag", "target");
  registry.add(
      "rename_tag",
      [](std::string path, std::string tag, std::string new_tag, Text expected_target) {
        return run_blocking([&] {
          return branch_answer(branch_actions::rename_tag(path, tag, new_tag, expected_target));
        });
      },
      "path", "tag", "newTag", "expectedTarget");
  registry.add(
      "delete_tag",
      [](std::string path, std::string tag) {
        return run_blocking([&] { return branch_answer(branch_actions::delete_tag(path, tag)); });
      },
      "path", "tag");
  registry.add(
      "resolve_tag_shorthand",
      [](std::string path, std::string input, std::string target) {
        return run_blocking([&] {
          return branch_answer(branch_actions::resolve_tag_shorthand(path, input, target));
        });
      },
      "path", "input", "target");
}

}  // namespace quorvanta::commands
