/*
 * Rebuilds typed plans from the JSON that callers send back, so that an execute command receives
 * the plan it should hold to. Each decoder first splits the object into values in the order of its
 * listed field names, then reads them by index: contract version, texts, and last the nested list.
 * The first failure ends the decoding and its text is returned, so no partly filled plan gets out.
 * Reordering a field list means changing the indexes and targets that follow it.
 */
#include "commands/remote_plan_arguments.hpp"

#include <cstdint>
#include <vector>

#include "commands/argument_decoding.hpp"
#include "support/json_enum.hpp"
#include "support/json_record.hpp"

namespace quorvanta::commands::arguments {
namespace {

using support::json::record_values;

// Tells a wrong number from a wrong type: 7 is returned, -1 is an integer that does not fit and
// gives an invalid value, and the text "7" gives an invalid type. The version is only read here,
// not compared with a supported one.
std::expected<std::uint32_t, std::string> contract_version_field(const Json& value) {
  if (auto number = support::json::as_unsigned<std::uint32_t>(value)) return *number;
  // This test also holds for unsigned numbers, so 4294967296, one above the largest 32-bit value,
  // is reported as a bad value and not as a bad type.
  if (value.is_number_integer()) return std::unexpected(invalid_value(value, "u32"));
  return std::unexpected(invalid_type(value, "u32"));
}

// A JSON array whose elements are each read with `element`.
template <typename T, typename Read>
std::expected<std::vector<T>, std::string> list_field(const Json& value, Read element) {
  // Null is refused like any other non-array; an empty array passes and gives an empty list.
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<T> items;
  items.reserve(value.size());
  for (const auto& item : value) {
    auto decoded = element(item);
    // One bad element fails the whole list, and its error is passed on without the element's
    // position.
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    items.push_back(std::move(*decoded));
  }
  return items;
}

// Reads the texts in `values` from `first` on into `targets`, in order.
std::expected<void, std::string> read_texts(const std::vector<Json>& values, std::size_t first,
                                            std::initializer_list<std::string*> targets) {
  std::size_t index = first;
  for (auto* target : targets) {
    // Nothing checks the index, so `values` must hold at least `first` plus the number of targets.
    // On a failure the earlier targets are already overwritten; the callers then drop the record.
    auto text = Decoder<std::string>::decode(values[index++]);
    if (!text) return std::unexpected(std::move(text.error()));
    *target = std::move(*text);
  }
  return {};
}

std::expected<remote_actions::StackPushBranch, std::string> stack_branch(const Json& value) {
  auto values = record_values(value, "StackPushBranch", {"branch", "head", "remoteTarget"}, 3);
  if (!values) return std::unexpected(std::move(values.error()));
  remote_actions::StackPushBranch branch;
  // The targets must stand in the order of the field names above. All three are texts, so a
  // swapped pair would decode without an error.
  auto texts = read_texts(*values, 0, {&branch.branch, &branch.head, &branch.remote_target});
  if (!texts) return std::unexpected(std::move(texts.error()));
  return branch;
}

std::expected<remote_actions::ChangedTag, std::string> changed_tag(const Json& value) {
  auto values = record_values(value, "ChangedTag", {"name", "localTarget", "remoteTarget"}, 3);
  if (!values) return std::unexpected(std::move(values.error()));
  remote_actions::ChangedTag tag;
  auto texts = read_texts(*values, 0, {&tag.name, &tag.local_target, &tag.remote_target});
  if (!texts) return std::unexpected(std::move(texts.error()));
  return tag;
}

std::expected<remote_actions::TagPushTarget, std::string> tag_push_target(const Json& value) {
  auto values = record_values(value, "TagPushTarget", {"name", "object"}, 2);
  if (!values) return std::unexpected(std::move(values.error()));
  remote_actions::TagPushTarget target;
  auto texts = read_texts(*values, 0, {&target.name, &target.object});
  if (!texts) return std::unexpected(std::move(texts.error()));
  return target;
}

}  // namespace

// The seven values are laid out as the version at 0, five texts at 1 to 5 and the branches at 6.
std::expected<remote_actions::StackPushPlan, std::string>
Decoder<remote_actions::StackPushPlan>::decode(const Json& value) {
  auto values = record_values(
      value, "StackPushPlan",
      {"contractVersion", "branch", "remote", "pushUrl", "rootBranch", "rootTarget", "branches"}, 7);
  if (!values) return std::unexpected(std::move(values.error()));
  remote_actions::StackPushPlan plan;
  auto version = contract_version_field((*values)[0]);
  if (!version) return std::unexpected(std::move(version.error()));
  plan.contract_version = *version;
  // Starting at 1 skips the version; five targets use up indexes 1 to 5, so a new text field would
  // also move the list's index below.
  auto texts = read_texts(*values, 1, {&plan.branch, &plan.remote, &plan.push_url,
                                       &plan.root_branch, &plan.root_target});
  if (!texts) return std::unexpected(std::move(texts.error()));
  auto branches = list_field<remote_actions::StackPushBranch>((*values)[6], stack_branch);
  if (!branches) return std::unexpected(std::move(branches.error()));
  plan.branches = std::move(*branches);
  return plan;
}

std::expected<remote_actions::TagReconciliationPlan, std::string>
Decoder<remote_actions::TagReconciliationPlan>::decode(const Json& value) {
  auto values = record_values(value, "TagReconciliationPlan",
                              {"contractVersion", "remote", "fetchUrl", "tags"}, 4);
  if (!values) return std::unexpected(std::move(values.error()));
  remote_actions::TagReconciliationPlan plan;
  auto version = contract_version_field((*values)[0]);
  if (!version) return std::unexpected(std::move(version.error()));
  plan.contract_version = *version;
  auto texts = read_texts(*values, 1, {&plan.remote, &plan.fetch_url});
  if (!texts) return std::unexpected(std::move(texts.error()));
  // The version and two texts take indexes 0 to 2, which puts the tags at 3.
  auto tags = list_field<remote_actions::ChangedTag>((*values)[3], changed_tag);
  if (!tags) return std::unexpected(std::move(tags.error()));
  plan.tags = std::move(*tags);
  return plan;
}

std::expected<remote_actions::TagsOnCommitPlan, std::string>
Decoder<remote_actions::TagsOnCommitPlan>::decode(const Json& value) {
  auto values = record_values(value, "TagsOnCommitPlan", {"contractVersion", "commit", "tags"}, 3);
  if (!values) return std::unexpected(std::move(values.error()));
  remote_actions::TagsOnCommitPlan plan;
  auto version = contract_version_field((*values)[0]);
  if (!version) return std::unexpected(std::move(version.error()));
  plan.contract_version = *version;
  // The commit is read as plain text; whether it names an existing object is not checked here.
  auto texts = read_texts(*values, 1, {&plan.commit});
  if (!texts) return std::unexpected(std::move(texts.error()));
  auto tags = list_field<remote_actions::TagPushTarget>((*values)[2], tag_push_target);
  if (!tags) return std::unexpected(std::move(tags.error()));
  plan.tags = std::move(*tags);
  return plan;
}

// Has the same shape as TagsOnCommitPlan, but index 1 holds the remote in place of the commit;
// both read their tags with tag_push_target.
std::expected<remote_actions::ScopedTagPushPlan, std::string>
Decoder<remote_actions::ScopedTagPushPlan>::decode(const Json& value) {
  auto values = record_values(value, "ScopedTagPushPlan", {"contractVersion", "remote", "tags"}, 3);
  if (!values) return std::unexpected(std::move(values.error()));
  remote_actions::ScopedTagPushPlan plan;
  auto version = contract_version_field((*values)[0]);
  if (!version) return std::unexpected(std::move(version.error()));
  plan.contract_version = *version;
  auto texts = read_texts(*values, 1, {&plan.remote});
  if (!texts) return std::unexpected(std::move(texts.error()));
  auto tags = list_field<remote_actions::TagPushTarget>((*values)[2], tag_push_target);
  if (!tags) return std::unexpected(std::move(tags.error()));
  plan.tags = std::move(*tags);
  return plan;
}

}  // namespace quorvanta::commands::arguments
