// Readers of the listings a tag reconciliation asks Git for, and the
// batching of its arguments.

#include <fmt/format.h>

#include "remote_actions/output_fields.hpp"
#include "remote_actions/tag_reconciliation.hpp"
#include "support/revision_text.hpp"

namespace quorvanta::remote_actions {
namespace {

constexpr std::string_view kTagPrefix = "refs/tags/";

RepositoryError unrecognized_remote_answer() {
  return git_failure("Unrecognized remote tag response; local tags were not changed.");
}
RepositoryError unrecognized_object() {
  return git_failure("Unrecognized tag object ID; local tags were not changed.");
}

}  // namespace

// Fills one batch greedily and closes it only when the next argument would break a limit. No
// arguments give no batches, and an empty batch is never returned. Three arguments of 4093 bytes
// cost 4096 each: the first two reach exactly 8192 and share a batch, the third opens a new one.
Result<std::vector<std::vector<std::string>>> tag_argument_batches(
    const std::vector<std::string>& arguments) {
  std::vector<std::vector<std::string>> batches;
  std::vector<std::string> open;
  std::size_t cost = 0;
  for (const auto& argument : arguments) {
    // At the maximum of 8189 bytes the cost is 8192, so an argument that passes here fits a batch
    // of its own.
    if (argument.size() > kBatchArgumentMaxLength) {
      return std::unexpected(refusal("A tag argument is too long to reconcile safely."));
    }
    const auto added = argument.size() + 3;
    if (!open.empty() && (open.size() == kBatchArgumentLimit || cost + added > kBatchByteLimit)) {
      batches.push_back(std::move(open));
      // A moved-from vector has unspecified contents, so it is cleared before it is filled again.
      open.clear();
      cost = 0;
    }
    open.push_back(argument);
    cost += added;
  }
  if (!open.empty()) batches.push_back(std::move(open));
  return batches;
}

// Fails on the first malformed line rather than returning part of the map. A requested reference
// that the listing does not name is no error here: it is simply absent from the result, and the
// caller has to look for it.
Result<TagTargets> parse_local_tag_targets(std::string_view listing,
                                           const std::unordered_set<std::string>& requested) {
  TagTargets targets;
  for (const auto line : output_lines(listing)) {
    const auto separator = line.find('\0');
    if (separator == std::string_view::npos) {
      return std::unexpected(
          git_failure("Unrecognized local tag response; local tags were not changed."));
    }
    std::string name(line.substr(0, separator));
    // Skipped before the object ID is checked, so an unrequested tag cannot fail the whole read.
    if (!requested.contains(name)) continue;
    const auto object = line.substr(separator + 1);
    if (!support::revision_text::is_object_id(object)) {
      return std::unexpected(unrecognized_object());
    }
    if (!targets.emplace(std::move(name), std::string(object)).second) {
      return std::unexpected(
          git_failure("Duplicate local tag response; local tags were not changed."));
    }
  }
  return targets;
}

// Tags advertised with the local target add nothing to `changed`, and a batched reference the
// remote does not list is no error. Entries appended before a bad line stay in `changed` and
// `reported`, so a caller must discard both when this fails.
Result<void> read_remote_tag_batch(std::string_view listing,
                                   const std::unordered_set<std::string>& batch,
                                   std::unordered_set<std::string>& reported,
                                   const TagTargets& local, std::vector<ChangedTag>& changed) {
  for (const auto line : output_lines(listing)) {
    const auto fields = whitespace_fields(line);
    if (fields.size() != 2) return std::unexpected(unrecognized_remote_answer());
    std::string reference(fields[1]);
    // The insertion runs only for a reference of this batch and fails if the remote already named
    // it, in this listing or an earlier one. This is how one `reported` set, passed to successive
    // calls, keeps each tag in `changed` at most once.
    if (!batch.contains(reference) || !reported.insert(reference).second) {
      return std::unexpected(unrecognized_remote_answer());
    }
    const auto remote_target = fields[0];
    if (!support::revision_text::is_object_id(remote_target)) {
      return std::unexpected(unrecognized_object());
    }
    const auto local_target = local.find(reference);
    // Every batched reference was found locally before the remote was asked.
    if (local_target == local.end()) return std::unexpected(unrecognized_remote_answer());
    if (local_target->second != remote_target) {
      // The prefix is cut off by length without being checked, so the batch must hold full names:
      // refs/tags/v1 becomes v1.
      changed.push_back({reference.substr(kTagPrefix.size()), local_target->second,
                         std::string(remote_target)});
    }
  }
  return {};
}

// Compares line by line with the request. For an object it does not have, Git prints the ID
// followed by "missing", which also makes two fields, so it is the list of types that turns it
// down.
Result<void> verify_fetched_objects(std::string_view output,
                                    const std::vector<std::string>& objects) {
  const auto refusal = [] {
    return std::unexpected(
        git_failure("Could not verify all fetched tag objects; local tags were not changed."));
  };
  const auto lines = output_lines(output);
  // Equal counts are needed before the loop, which uses one index for both lists.
  if (lines.size() != objects.size()) return refusal();
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const auto fields = whitespace_fields(lines[index]);
    if (fields.size() != 2 || fields[0] != objects[index]) return refusal();
    const auto type = fields[1];
    if (type != "commit" && type != "tree" && type != "blob" && type != "tag") return refusal();
  }
  return {};
}

// Unlike the other readers here, this one skips lines it cannot use and has no error result. The
// set folds repeated names into one.
std::unordered_set<std::string> parse_remote_tag_names(std::string_view listing) {
  std::unordered_set<std::string> names;
  for (const auto line : output_lines(listing)) {
    const auto fields = whitespace_fields(line);
    if (fields.size() < 2) continue;
    const auto reference = fields[1];
    // For an annotated tag Git also lists refs/tags/v1^{}, the object the tag leads to; keeping it
    // would add a tag name that does not exist.
    if (reference.ends_with("^{}") || !reference.starts_with(kTagPrefix)) continue;
    names.emplace(reference.substr(kTagPrefix.size()));
  }
  return names;
}

}  // namespace quorvanta::remote_actions
