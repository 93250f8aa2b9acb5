// Commands of remote synchronisation: pulling, pushing and fetching branches,
// adding, changing and removing remotes, deleting remote branches, pushing
// stacks of rebased branches, pushing a branch before a workflow runs, and
// replacing local tags with the targets a remote advertises, and pushing and
// deleting tags on a remote.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/areas.hpp"
#include "commands/argument_decoding.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"
#include "commands/remote_plan_arguments.hpp"
#include "remote_actions/fetch.hpp"
#include "remote_actions/pull.hpp"
#include "remote_actions/push.hpp"
#include "remote_actions/remote_branch_deletion.hpp"
#include "remote_actions/remote_configuration.hpp"
#include "remote_actions/stack_push.hpp"
#include "remote_actions/tag_push.hpp"
#include "remote_actions/tag_reconciliation.hpp"
#include "remote_actions/tags_on_commit.hpp"
#include "remote_actions/workflow_branch_push.hpp"
#include "support/json_enum.hpp"

namespace quorvanta::commands {

namespace arguments {

// Lets the registry decode a PushMode parameter by its interface name. The specialisation must be
// declared before the registrations below, because registry.add instantiates the decoding for each
// parameter type there.
template <>
struct Decoder<remote_actions::PushMode> {
  static std::expected<remote_actions::PushMode, std::string> decode(const Json& value) {
    return support::json::unit_variant<remote_actions::PushMode>(value,
                                                                 remote_actions::kPushModeNames);
  }
};

// fetch_all_remotes takes this mode as an optional, so an absent or null key leaves it empty and
// the handler picks the default; a name that fails to decode still rejects the call.
template <>
struct Decoder<remote_actions::FetchTagMode> {
  static std::expected<remote_actions::FetchTagMode, std::string> decode(const Json& value) {
    return support::json::unit_variant<remote_actions::FetchTagMode>(
        value, remote_actions::kFetchTagModeNames);
  }
};

// The handlers below decode this mode but do not pass it on, so its effect is to reject a call
// whose mode is missing or fails to decode.
template <>
struct Decoder<remote_actions::PushTagMode> {
  static std::expected<remote_actions::PushTagMode, std::string> decode(const Json& value) {
    return support::json::unit_variant<remote_actions::PushTagMode>(
        value, remote_actions::kPushTagModeNames);
  }
};

}  // namespace arguments

namespace {

using Text = std::optional<std::string>;

// A remote action's record as the command's JSON, or the failure's text.
template <typename Record>
std::expected<Json, std::string> remote_answer(remote_actions::Result<Record> result) {
  if (!result) return std::unexpected(result.error().message());
  using remote_actions::write_json;
  // The call is unqualified so that argument-dependent lookup can also find a write_json beside a
  // Record of another namespace; the using declaration supplies the overloads of remote_actions.
  return write_json(*result);
}

}  // namespace

// Keys belong to handler parameters by position. The registry checks only their number at compile
// time, so swapping two keys of text parameters, such as "branch" and "remote", still compiles and
// hands each value to the wrong parameter. The inner lambdas capture those parameters by reference
// and must therefore finish before the handler returns.
void register_remote_commands(CommandRegistry& registry) {
  using remote_actions::FetchTagMode;
  using remote_actions::PushMode;

  registry.add(
      "plan_pull",
      [](std::string path) {
        return run_blocking([&] { return remote_answer(remote_actions::plan_pull(path)); });
      },
      "path");
  // The caller sends back the head and upstream it expects. expectedUpstreamTarget may be absent
  // or null and then reaches execute_pull as an empty optional, which stays distinct from an empty
  // text.
  registry.add(
      "execute_pull",
      [](std::string path, std::string expected_head, std::string expected_upstream,
         Text expected_upstream_target) {
        return run_blocking([&] {
          return remote_answer(remote_actions::execute_pull(path, expected_head, expected_upstream,
                                                            expected_upstream_target));
        });
      },
      "path", "expectedHead", "expectedUpstream", "expectedUpstreamTarget");
  registry.add(
      "pull_branch",
      [](std::string path, std::string branch, std::string remote) {
        return run_blocking(
            [&] { return remote_answer(remote_actions::pull_branch(path, branch, remote)); });
      },
      "path", "branch", "remote");
  // Unlike pull_branch, this takes the upstream the caller expects instead of a remote, and passes
  // it on unparsed.
  registry.add(
      "pull_local_branch",
      [](std::string path, std::string branch, std::string expected_upstream) {
        return run_blocking([&] {
          return remote_answer(remote_actions::pull_local_branch(path, branch, expected_upstream));
        });
      },
      "path", "branch", "expectedUpstream");

  registry.add(
      "plan_push",
      [](std::string path) {
        return run_blocking([&] { return remote_answer(remote_actions::plan_push(path)); });
      },
      "path");
  // Both upstream values are optional here, whereas execute_pull requires the upstream's name,
  // because a branch can be pushed before it has an upstream. The mode is required: leaving it out
  // rejects the call instead of choosing a default.
  registry.add(
      "execute_push",
      [](std::string path, std::string expected_head, Text expected_upstream,
         Text expected_upstream_target, PushMode mode) {
        return run_blocking([&] {
          return remote_answer(remote_actions::execute_push(
              path, expected_head, expected_upstream, expected_upstream_target, mode));
        });
      },
      "path", "expectedHead", "expectedUpstream", "expectedUpstreamTarget", "mode");
  registry.add(
      "push_branch",
      [](std::string path, std::string branch, std::string remote) {
        return run_blocking(
            [&] { return remote_answer(remote_actions::push_branch(path, branch, remote)); });
      },
      "path", "branch", "remote");
  // The caller gives no expected commit for the lease; only the branch and the remote are passed
  // on.
  registry.add(
      "force_push_branch_with_lease",
      [](std::string path, std::string branch, std::string remote) {
        return run_blocking([&] {
          return remote_answer(remote_actions::force_push_branch_with_lease(path, branch, remote));
        });
      },
      "path", "branch", "remote");

  registry.add(
      "fetch_all_remotes",
      [](std::string path, std::optional<bool> automatic, std::optional<bool> prune,
         std::optional<FetchTagMode> tags) {
        return run_blocking([&] {
          // The defaults differ in direction: a call with only "path" runs as automatic false,
          // prune true and FetchTagMode::Normal. A caller that wants to keep stale remote-tracking
          // branches must therefore send prune as false, since omitting it prunes.
          return remote_answer(remote_actions::fetch_all_remotes(
              path, automatic.value_or(false), prune.value_or(true),
              tags.value_or(FetchTagMode::Normal)));
        });
      },
      "path", "automatic", "prune", "tags");

  // An absent pushUrl is passed on as empty and is not replaced by fetchUrl here, so the action
  // can tell "no separate push URL" from one that equals the fetch URL.
  registry.add(
      "add_remote",
      [](std::string path, std::string name, std::string fetch_url, Text push_url) {
        return run_blocking([&] {
          return remote_answer(remote_actions::add_remote(path, name, fetch_url, push_url));
        });
      },
      "path", "name", "fetchUrl", "pushUrl");
  // Both currentName and name are required, so an edit that keeps the remote's name sends the same
  // text twice.
  registry.add(
      "update_remote",
      [](std::string path, std::string current_name, std::string name, std::string fetch_url,
         Text push_url) {
        return run_blocking([&] {
          return remote_answer(
              remote_actions::update_remote(path, current_name, name, fetch_url, push_url));
        });
      },
      "path", "currentName", "name", "fetchUrl", "pushUrl");
  registry.add(
      "remove_remote",
      [](std::string path, std::string name) {
        return run_blocking(
            [&] { return remote_answer(remote_actions::remove_remote(path, name)); });
      },
      "path", "name");

  registry.add(
      "delete_remote_branch",
      [](std::string path, std::string branch, std::string remote) {
        return run_blocking([&] {
          return remote_answer(remote_actions::delete_remote_branch(path, branch, remote));
        });
      },
      "path", "branch", "remote");

  registry.add(
      "plan_stack_push",
      [](std::string path, std::string branch, std::string remote) {
        return run_blocking(
            [&] { return remote_answer(remote_actions::plan_stack_push(path, branch, remote)); });
      },
      "path", "branch", "remote");
  // The caller returns the whole plan as `expected`. It already holds the branch and the remote,
  // so neither is a separate argument that could disagree with it. A plan that does not decode
  // rejects the call before any work is started.
  registry.add(
      "execute_stack_push",
      [](std::string path, remote_actions::StackPushPlan expected) {
        return run_blocking(
            [&] { return remote_answer(remote_actions::execute_stack_push(path, expected)); });
      },
      "path", "expected");

  // The names arrive as a JSON array of texts, and an empty array is passed on as an empty list.
  registry.add(
      "query_changed_upstream_tags",
      [](std::string path, std::vector<std::string> names) {
        return run_blocking([&] {
          return remote_answer(remote_actions::query_changed_upstream_tags(path, names));
        });
      },
      "path", "names");
  // The plan names its own remote, fetch URL and tags, so the path is the only other argument.
  registry.add(
      "reconcile_upstream_tags",
      [](std::string path, remote_actions::TagReconciliationPlan plan) {
        return run_blocking(
            [&] { return remote_answer(remote_actions::reconcile_upstream_tags(path, plan)); });
      },
      "path", "plan");

  // The remote may be absent or null here and is then passed on as empty, leaving the choice to
  // push_tag; delete_remote_tag below requires one.
  registry.add(
      "push_tag",
      [](std::string path, std::string tag, Text remote) {
        return run_blocking(
            [&] { return remote_answer(remote_actions::push_tag(path, tag, remote)); });
      },
      "path", "tag", "remote");
  // The mode parameter is unnamed because it is not passed on, but it cannot simply be dropped:
  // the registry demands one key per argument parameter, so "mode" and the parameter must go
  // together.
  registry.add(
      "plan_scoped_tag_push",
      [](std::string path, remote_actions::PushTagMode, std::string remote) {
        return run_blocking([&] {
          return remote_answer(remote_actions::plan_scoped_tag_push(path, remote));
        });
      },
      "path", "mode", "remote");
  registry.add(
      "push_scoped_tags",
      // The mode has one value: the tags of the last hour. `expected` is the
      // reviewed plan; without it the push publishes what it finds.
      [](std::string path, remote_actions::PushTagMode, std::string remote,
         std::optional<remote_actions::ScopedTagPushPlan> expected) {
        // Only an absent or null `expected` means pushing without a plan. A plan that is present
        // but malformed has already rejected the call during decoding, so it never falls back to
        // the unreviewed push.
        return run_blocking([&] {
          return remote_answer(remote_actions::push_scoped_tags(path, remote, expected));
        });
      },
      "path", "mode", "remote", "expected");
  registry.add(
      "delete_remote_tag",
      [](std::string path, std::string tag, std::string remote) {
        return run_blocking(
            [&] { return remote_answer(remote_actions::delete_remote_tag(path, tag, remote)); });
      },
      "path", "tag", "remote");
  registry.add(
      "query_tags_on_commit",
      [](std::string path, std::string commit) {
        return run_blocking(
            [&] { return remote_answer(remote_actions::query_tags_on_commit(path, commit)); });
      },
      "path", "commit");
  // This plan holds the commit and its tags but no remote, so the remote is an argument of its
  // own.
  registry.add(
      "push_tags_on_commit",
      [](std::string path, remote_actions::TagsOnCommitPlan expected, std::string remote) {
        return run_blocking([&] {
          return remote_answer(remote_actions::push_tags_on_commit(path, expected, remote));
        });
      },
      "path", "expected", "remote");

  registry.add(
      "plan_workflow_branch_push",
      [](std::string path, std::string branch, std::string remote) {
        return run_blocking([&] {
          return remote_answer(remote_actions::plan_workflow_branch_push(path, branch, remote));
        });
      },
      "path", "branch", "remote");
  // expectedHead is required, unlike the optional plan of push_scoped_tags, so a caller cannot
  // push a workflow branch without stating the head it expects.
  registry.add(
      "push_workflow_branch",
      [](std::string path, std::string branch, std::string remote, std::string expected_head) {
        return run_blocking([&] {
          return remote_answer(
              remote_actions::push_workflow_branch(path, branch, remote, expected_head));
        });
      },
      "path", "branch", "remote", "expectedHead");
}

}  // namespace quorvanta::commands
