#pragma once
// The reviewed plans that remote commands take back as arguments: each a JSON
// object read by key (every key required, other keys ignored) or a JSON
// array of its values in field order.

#include <expected>
#include <string>

#include "commands/argument_decoding.hpp"
#include "remote_actions/stack_push.hpp"
#include "remote_actions/tag_reconciliation.hpp"
#include "remote_actions/tag_push.hpp"
#include "remote_actions/tags_on_commit.hpp"

namespace quorvanta::commands::arguments {

template <>
struct Decoder<remote_actions::StackPushPlan> {
  static std::expected<remote_actions::StackPushPlan, std::string> decode(const Json& value);
};

template <>
struct Decoder<remote_actions::TagReconciliationPlan> {
  static std::expected<remote_actions::TagReconciliationPlan, std::string> decode(
      const Json& value);
};

template <>
struct Decoder<remote_actions::TagsOnCommitPlan> {
  static std::expected<remote_actions::TagsOnCommitPlan, std::string> decode(const Json& value);
};

template <>
struct Decoder<remote_actions::ScopedTagPushPlan> {
  static std::expected<remote_actions::ScopedTagPushPlan, std::string> decode(const Json& value);
};

}  // namespace quorvanta::commands::arguments
