// The run-workflow form: the workflow file, its dispatch definition with the
// repository's branches, the tags, the deployment environments, and the
// manual dispatch. Each goes through the hosting frame (hosting_frame.hpp).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>

#include "commands/argument_decoding.hpp"
#include "commands/hosting.hpp"
#include "commands/hosting_frame.hpp"
#include "commands/registry.hpp"
#include "hosting/repository_slug.hpp"
#include "hosting/workflow_dispatch.hpp"
#include "hosting/workflow_dispatch_request.hpp"

namespace quorvanta::commands {
namespace {

using Prepared = std::expected<HostingJob, std::string>;

// The form's inputs: an object of input names and values.
struct WorkflowInputs {
  // The inputs stay as raw JSON because their names differ from workflow to workflow, so there is
  // no fixed set of fields to decode into.
  Json members;
  static std::expected<WorkflowInputs, std::string> from_json(const Json& value) {
    // An empty object is accepted, which suits a workflow without inputs; null or an array is
    // refused. The single values are not looked at here but passed on to workflow_dispatch_body.
    if (!value.is_object()) return std::unexpected(arguments::invalid_type(value, "a map"));
    return WorkflowInputs{value};
  }
};

// Refuses zero only, like the run ID check in hosting.cpp, but with a message that names the
// workflow. Three of the five commands below use it, after the repository check.
std::expected<void, std::string> valid_workflow_id(std::uint64_t workflow_id) {
  if (workflow_id == 0) return std::unexpected(std::string("Unsupported workflow ID."));
  return {};
}

// A text or nothing, as the interface receives it.
template <typename Text>
std::expected<Json, std::string> text_answer(std::expected<Text, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  // The branch must be chosen at compile time: a plain string has no second level to dereference,
  // so the other branch would not compile for it.
  if constexpr (std::is_same_v<Text, std::string>) {
    return Json(std::move(*result));
  } else {
    // Here the result holds an optional: `*result` is the optional and `**result` its text. No
    // value answers null, while an empty text still answers "", so the interface can tell the two
    // apart.
    return *result ? Json(std::move(**result)) : Json(nullptr);
  }
}

}  // namespace

// None of these commands takes a provider, so each begins with the repository's slug. What their
// jobs need is moved or copied in, the limits included.
void register_hosting_workflow_dispatch_commands_with(CommandRegistry& registry,
                                                      const hosting::GhRunLimits& limits) {
  using Text = std::string;
  using Id = std::uint64_t;

  registry.add(
      "query_workflow_manual_dispatch",
      [limits](Text repository, Id workflow_id) -> Answer {
        return hosting_command("Could not load the workflow definition.", [&]() -> Prepared {
          auto slug = hosting::validate_repository_slug(repository);
          if (!slug) return std::unexpected(slug.error());
          if (auto valid = valid_workflow_id(workflow_id); !valid) {
            return std::unexpected(valid.error());
          }
          return HostingJob([slug = std::move(*slug), workflow_id, limits] {
            // This query yields a text or nothing rather than a record, hence text_answer instead
            // of json_answer.
            return text_answer(hosting::query_workflow_manual_dispatch(slug, workflow_id, limits));
          });
        });
      },
      "repository", "workflowId");

  registry.add(
      "query_workflow_dispatch_definition",
      [limits](Text repository, Id workflow_id, std::optional<Text> reference) -> Answer {
        return hosting_command("Could not load the workflow definition.", [&]() -> Prepared {
          auto slug = hosting::validate_repository_slug(repository);
          if (!slug) return std::unexpected(slug.error());
          if (auto valid = valid_workflow_id(workflow_id); !valid) {
            return std::unexpected(valid.error());
          }
          // The reference may be absent, so the optional itself goes to the check, after the
          // repository and the workflow ID.
          auto checked = hosting::validate_workflow_definition_reference(reference);
          if (!checked) return std::unexpected(checked.error());
          // The job takes the reference that the check returned, not the raw argument, so any
          // change made by the check reaches the query.
          return HostingJob([slug = std::move(*slug), workflow_id, reference = std::move(*checked),
                             limits] {
            return json_answer(
                hosting::query_workflow_dispatch_definition(slug, workflow_id, reference, limits));
          });
        });
      },
      "repository", "workflowId", "reference");

  registry.add(
      "query_workflow_dispatch_tags",
      [limits](Text repository) -> Answer {
        return hosting_command("Could not load repository tags.", [&]() -> Prepared {
          // The repository is the sole argument, so its check is the whole preparation; the
          // environments command below works the same way.
          auto slug = hosting::validate_repository_slug(repository);
          if (!slug) return std::unexpected(slug.error());
          return HostingJob([slug = std::move(*slug), limits] {
            return json_answer(hosting::query_workflow_dispatch_tags(slug, limits));
          });
        });
      },
      "repository");

  registry.add(
      "query_workflow_environments",
      [limits](Text repository) -> Answer {
        return hosting_command("Could not load repository environments.", [&]() -> Prepared {
          auto slug = hosting::validate_repository_slug(repository);
          if (!slug) return std::unexpected(slug.error());
          return HostingJob([slug = std::move(*slug), limits] {
            return json_answer(hosting::query_workflow_environments(slug, limits));
          });
        });
      },
      "repository");

  registry.add(
      "dispatch_hosting_workflow",
      [limits](Text repository, Id workflow_id, Text reference, WorkflowInputs inputs) -> Answer {
        return hosting_command("Could not dispatch the workflow.", [&]() -> Prepared {
          auto slug = hosting::validate_repository_slug(repository);
          if (!slug) return std::unexpected(slug.error());
          if (auto valid = valid_workflow_id(workflow_id); !valid) {
            return std::unexpected(valid.error());
          }
          // The body is built during the checks, so a reference or input it refuses stops the
          // command before anything is dispatched. The reference travels inside this body, which
          // is why the job does not capture it separately.
          auto body = hosting::workflow_dispatch_body(reference, inputs.members);
          if (!body) return std::unexpected(body.error());
          return HostingJob([slug = std::move(*slug), workflow_id, body = std::move(*body), limits] {
            // The job sends the finished body and has no decision left to make about the inputs.
            return text_answer(hosting::dispatch_hosting_workflow(slug, workflow_id, body, limits));
          });
        });
      },
      "repository", "workflowId", "reference", "inputs");
}

}  // namespace quorvanta::commands
