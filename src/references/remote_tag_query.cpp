/*
 * Asks each configured remote for its tags and builds the map that the cache stores. For each line
 * of `git remote`, the `ls-remote` output is parsed into ids per tag name, and each name with an
 * id of its own becomes one RemoteTag. Times and authors come from local Git objects, so a tag
 * whose object was not fetched has none. Remotes are handled one after another, which gives each
 * tag's entries their order.
 */
#include <vector>

#include "references/git_output.hpp"
#include "references/remote_tag_parsing.hpp"
#include "references/remote_tags.hpp"
#include "support/revision_text.hpp"
#include "support/utf8.hpp"

namespace quorvanta::references {
namespace {

constexpr std::string_view kTagsPrefix = "refs/tags/";
constexpr std::string_view kPeeledSuffix = "^{}";
constexpr std::string_view kTaggerPrefix = "tagger ";
// Remotes that advertise more tag names than this get no metadata lookups.
constexpr std::size_t kMetadataLimit = 200;

// The returned views point into the text, which must outlive them. Empty lines are dropped and one
// trailing carriage return is cut: "a\r\n\nb" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Creation time and author of a tag object or commit in the local object
// database; nothing when Git cannot tell.
TagMetadata local_tag_metadata(const std::filesystem::path& path, const std::string& object) {
  // The id came from a remote: it reaches a Git command line only as an id.
  if (!support::revision_text::is_object_id(object)) return {};
  const auto type = git_output(path, {"cat-file", "-t", object});
  if (!type) return {};
  if (*type == "tag") {
    const auto content = git_output(path, {"cat-file", "-p", object});
    if (!content) return {};
    // A tag object's header comes before its message, so the header's tagger line is met before
    // any similar line in the message.
    for (const auto line : lines_of(*content)) {
      if (line.starts_with(kTaggerPrefix)) return parse_tagger(line.substr(kTaggerPrefix.size()));
    }
    return {};
  }
  // For an object that is not a tag, the committer's time, name and e-mail fill the fields. The
  // closing "--" keeps Git from reading the id as a path.
  const auto shown = git_output(path, {"show", "-s", "--no-show-signature", "--format=%ct%x1f%cn%x1f%ce", object, "--"});
  if (!shown) return {};
  const std::string_view text = *shown;
  const auto first = text.find('\x1f');
  if (first == std::string_view::npos) return {};
  const auto second = text.find('\x1f', first + 1);
  // Exactly two separators are accepted, because a third would leave the field borders unclear. In
  // "170\x1fAnn\x1fmail" they stand at 3 and 7, so the name is the 3 characters from 4.
  if (second == std::string_view::npos || text.find('\x1f', second + 1) != std::string_view::npos) {
    return {};
  }
  return {parse_unix_timestamp(text.substr(0, first)),
          non_empty(text.substr(first + 1, second - first - 1)), clean_email(text.substr(second + 1))};
}

}  // namespace

std::map<std::string, RemoteTagTarget> parse_ls_remote_tags(std::string_view output) {
  std::map<std::string, RemoteTagTarget> targets;
  for (const auto line : lines_of(output)) {
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    const auto id = line.substr(0, tab);
    auto name = line.substr(tab + 1);
    if (!name.starts_with(kTagsPrefix)) continue;
    name.remove_prefix(kTagsPrefix.size());
    // An annotated tag is advertised on two lines, "refs/tags/v1" and "refs/tags/v1^{}", and both
    // end up under "v1". Git forbids "^" in reference names, so the suffix cannot belong to the
    // name.
    if (name.size() >= kPeeledSuffix.size() && name.ends_with(kPeeledSuffix)) {
      name.remove_suffix(kPeeledSuffix.size());
      targets[std::string(name)].peeled = std::string(id);
    } else {
      targets[std::string(name)].object = std::string(id);
    }
  }
  return targets;
}

TagMetadata parse_tagger(std::string_view rest) {
  TagMetadata metadata;
  // Searching from the end keeps an earlier "<" as part of the name. Without a complete <...>
  // pair, name and e-mail stay unset.
  const auto open = rest.rfind('<');
  if (open != std::string_view::npos) {
    if (const auto close = rest.find('>', open); close != std::string_view::npos) {
      metadata.author_name = non_empty(support::utf8::trim(rest.substr(0, open)));
      metadata.author_email = clean_email(rest.substr(open, close - open + 1));
    }
  }
  if (const auto last_close = rest.rfind('>'); last_close != std::string_view::npos) {
    const auto after = rest.substr(last_close + 1);
    // The first white-space-separated word after the address.
    std::size_t start = 0;
    while (start < after.size()) {
      const auto decoded = support::utf8::decode_at(after, start);
      if (!support::utf8::is_whitespace(decoded.code_point)) break;
      start += decoded.length;
    }
    std::size_t end = start;
    while (end < after.size()) {
      const auto decoded = support::utf8::decode_at(after, end);
      if (support::utf8::is_whitespace(decoded.code_point)) break;
      end += decoded.length;
    }
    // For "> 1700000000 +0100" the word is "1700000000". The zone is left out because Unix time
    // does not depend on it.
    metadata.created_at = parse_unix_timestamp(after.substr(start, end - start));
  }
  return metadata;
}

std::optional<RemoteTagMap> query_remote_tags(const std::filesystem::path& path) {
  const auto remotes = git_output(path, {"remote"});
  if (!remotes) return std::nullopt;
  RemoteTagMap result;
  for (const auto remote : lines_of(*remotes)) {
    const auto output = read_remote_tag_command(path, remote);
    // One failing remote discards the whole result, so the cache keeps its old complete map
    // instead of a partial one.
    if (!output) return std::nullopt;
    const auto targets = parse_ls_remote_tags(*output);
    // Names are counted, not lines: 200 annotated tags on 400 lines still get metadata, 201 names
    // get none. This bounds the Git processes started per remote.
    const bool with_metadata = targets.size() <= kMetadataLimit;
    for (const auto& [name, target] : targets) {
      if (!target.object) continue;  // advertised only peeled
      RemoteTag tag{.remote = std::string(remote), .target = target.peeled ? *target.peeled : *target.object};
      if (with_metadata) {
        // Looked up by the tag's own id, not the peeled one, so that an annotated tag gives its
        // tagger and not the commit's committer.
        auto metadata = local_tag_metadata(path, *target.object);
        tag.created_at = metadata.created_at;
        tag.author_name = std::move(metadata.author_name);
        tag.author_email = std::move(metadata.author_email);
      }
      result[name].push_back(std::move(tag));
    }
  }
  return result;
}

}  // namespace quorvanta::references
