#pragma once
// The checks of the run-workflow form's values before anything reaches `gh`,
// and the dispatch request body built from them.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace quorvanta::hosting {

// No reference, or "refs/heads/<name>" or "refs/tags/<name>" of at most 266
// bytes whose name is a branch or tag name (is_branch_or_tag_name), without
// control characters; otherwise "Choose a valid branch or tag for workflow
// inputs.".
std::expected<std::optional<std::string>, std::string> validate_workflow_definition_reference(
    const std::optional<std::string>& reference);

// The body {"inputs":{...},"ref":"..."}: compact, keys in byte order at every
// level, non-ASCII written as UTF-8. Fails with the form's texts when the
// reference is no branch or tag name, or an input (a text input not valid
// UTF-8) or the body's size is out of GitHub's limits.
std::expected<std::string, std::string> workflow_dispatch_body(std::string_view reference,
                                                               const Json& inputs);

}  // namespace quorvanta::hosting
