/*
 * Reads the three namespaces with one Git command and splits its output into a text for each. The
 * layout is chosen per reference inside the format, and the records are told apart afterwards by
 * the full name they start with.
 */
#include "references/listed_references.hpp"

#include <string_view>

#include "references/git_output.hpp"
#include "references/reference_records.hpp"

namespace quorvanta::references {
namespace {

// One `for-each-ref` over the three namespaces, each reference written in
// the layout of its own namespace.
std::string listing_format() {
  constexpr std::string_view kOption = "--format=";
  // The layouts come as whole "--format=" arguments; the prefix is cut so that the joined format
  // has just one.
  const auto layout = [&](const std::string& format) { return format.substr(kOption.size()); };
  return std::string(kOption) + "%(if:equals=refs/heads)%(refname:rstrip=-2)%(then)" +
         layout(local_branch_format()) +
         "%(else)%(if:equals=refs/tags)%(refname:rstrip=-2)%(then)" + layout(tag_format()) +
         "%(else)" + layout(remote_branch_format()) + "%(end)%(end)";
}

}  // namespace

std::expected<ListedReferences, RepositoryError> listed_references(
    const std::filesystem::path& repository) {
  auto output = git_output(
      repository, {"for-each-ref", listing_format(), "refs/heads", "refs/remotes", "refs/tags"});
  if (!output) return std::unexpected(std::move(output.error()));
  ListedReferences listed;
  std::string_view text = *output;
  while (!text.empty()) {
    const auto end = text.find('\0');
    // The NUL stays with its record. A last record without one runs to the end of the text.
    auto record = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    text.remove_prefix(record.size());
    // The line feed Git writes after the previous record.
    if (record.starts_with('\n')) record.remove_prefix(1);
    // The line feed after the last record leaves an empty piece.
    if (record.empty()) continue;
    auto& into = record.starts_with("refs/heads/")  ? listed.local_branches
                 : record.starts_with("refs/tags/") ? listed.tags
                                                    : listed.remote_branches;
    // Puts back the line feed stripped above, between records of the same text only.
    if (!into.empty()) into.push_back('\n');
    into.append(record);
  }
  return listed;
}

}  // namespace quorvanta::references
