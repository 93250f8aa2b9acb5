// Commands of the history view: the reference list with its filter, and the
// planned merges into HEAD or into another branch.

#include <expected>
#include <string>

#include "commands/areas.hpp"
#include "commands/argument_decoding.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"
#include "merge_actions/execution.hpp"
#include "merge_actions/planning.hpp"
#include "references/query_references.hpp"

namespace quorvanta::commands {

namespace arguments {

// Registers the reference query and the plan and execute commands of a merge, with the decoder
// that turns JSON into a MergeMode. The handlers run their work in run_blocking; merges first pass
// through merge_answer, which makes JSON of a plan or result and plain text of a failure. The
// decoder stands ahead of the registrations because a specialization must be declared before the
// first use that would instantiate it.
template <>
struct Decoder<merge_actions::MergeMode> {
  static std::expected<merge_actions::MergeMode, std::string> decode(const Json& value) {
    return merge_actions::merge_mode_from_json(value);
  }
};

}  // namespace arguments

namespace {

// The message leaves here without the credential guidance; command_result, called by run_blocking,
// adds it to the text afterwards.
std::expected<Json, std::string> merge_answer(merge_actions::Result<merge_actions::MergePlan> plan) {
  if (!plan) return std::unexpected(plan.error().message());
  return merge_actions::write_json(*plan);
}

std::expected<Json, std::string> merge_answer(
    merge_actions::Result<merge_actions::MergeResult> result) {
  if (!result) return std::unexpected(result.error().message());
  return merge_actions::write_json(*result);
}

}  // namespace

void register_history_commands(CommandRegistry& registry) {
  using merge_actions::MergeMode;

  registry.add(
      "query_repository_references",
      [](std::string path, std::string query) -> Answer {
        // The references need no merge_answer: command_result builds the JSON from the returned
        // value through to_answer.
        return run_blocking([&] { return references::query_repository_references(path, query); });
      },
      "path", "query");
  registry.add(
      "plan_merge",
      [](std::string path, std::string target) {
        return run_blocking([&] { return merge_answer(merge_actions::plan_merge(path, target)); });
      },
      "path", "target");
  // Destination and source are both strings, listed in the same order as parameters and as
  // argument names. Swapping them in one list would still compile, but would exchange the two
  // branches.
  registry.add(
      "plan_merge_into_branch",
      [](std::string path, std::string destination, std::string source) {
        return run_blocking([&] {
          return merge_answer(merge_actions::plan_merge_into_branch(path, destination, source));
        });
      },
      "path", "destination", "source");
  registry.add(
      "execute_merge",
      [](std::string path, std::string target, std::string source_name, std::string expected_head,
         std::string expected_target, MergeMode mode) {
        return run_blocking([&] {
          return merge_answer(merge_actions::execute_merge(path, target, source_name, expected_head,
                                                           expected_target, mode));
        });
      },
      "path", "target", "sourceName", "expectedHead", "expectedTarget", "mode");
  registry.add(
      "execute_merge_into_branch",
      [](std::string path, std::string destination, std::string source, std::string expected_head,
         std::string expected_target, MergeMode mode) {
        // Capturing by reference holds because run_blocking calls the work before it returns,
        // while the parameters are still alive.
        return run_blocking([&] {
          return merge_answer(merge_actions::execute_merge_into_branch(
              path, destination, source, expected_head, expected_target, mode));
        });
      },
      "path", "destination", "source", "expectedHead", "expectedTarget", "mode");
}

}  // namespace quorvanta::commands
