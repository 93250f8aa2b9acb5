/*
 * Builds the format arguments for the reference listings and turns the resulting text into
 * reference records. The parsers share one splitter, which returns views into the text, and copy
 * what they keep into owned strings. Remote branches are parsed first, because the local-branch
 * parser needs their targets to resolve upstreams before it asks for ahead and behind counts. For
 * tags, the ids of nested tags are gathered first, so that the caller can resolve them and pass
 * the answers to the tag parser. A record with the wrong number of fields fails the whole listing.
 */
#include "references/reference_records.hpp"

#include <algorithm>
#include <future>
#include <unordered_map>

#include "git_command/run_origin.hpp"
#include "support/decimal.hpp"
#include "support/utf8.hpp"

namespace quorvanta::references {
namespace {

constexpr char kFieldSeparator = '\x1f';
// Git expands this text to a NUL byte in its output. A real NUL could not be passed inside a
// command argument.
constexpr std::string_view kRecordEnd = "%00";

// Atoms "a" and "b" give "--format=a", the separator byte, then "b%00". The separator stands only
// between fields, so n atoms yield n fields when split.
std::string format_of(std::initializer_list<std::string_view> atoms) {
  std::string format = "--format=";
  bool first = true;
  for (const auto atom : atoms) {
    if (!first) format.push_back(kFieldSeparator);
    format += atom;
    first = false;
  }
  format += kRecordEnd;
  return format;
}

std::string owned(std::string_view text) { return std::string(text); }

// Every branch's counts, in branch order. With more than one concurrent
// count, the counts run in groups of that size on their own threads.
std::vector<std::expected<AheadBehind, RepositoryError>> count_all(
    const std::vector<std::vector<std::string_view>>& records,
    const std::vector<std::optional<std::string_view>>& upstream_targets, const CountingFunction& count,
    std::size_t concurrent_counts) {
  // Results stay in branch order, one per record, because the caller matches them to references by
  // index.
  std::vector<std::expected<AheadBehind, RepositoryError>> counts;
  counts.reserve(records.size());
  if (concurrent_counts <= 1) {
    for (std::size_t index = 0; index < records.size(); ++index) {
      // Field 2 is read unchecked here and below; the caller has already made sure that every
      // record has 7 fields.
      counts.push_back(count(records[index][2], upstream_targets[index]));
    }
    return counts;
  }
  for (std::size_t first = 0; first < records.size(); first += concurrent_counts) {
    // With 10 branches and a group size of 4, the groups hold 4, 4 and 2 counts. A group starts
    // only once the previous one has been fully collected.
    const std::size_t end = std::min(records.size(), first + concurrent_counts);
    std::vector<std::future<std::expected<AheadBehind, RepositoryError>>> running;
    for (std::size_t index = first; index < end; ++index) {
      running.push_back(std::async(std::launch::async, git_command::carry_origin(std::cref(count)), records[index][2],
                                   upstream_targets[index]));
    }
    // Collecting in launch order keeps branch order, whichever count finishes first. A failed
    // count is stored like any other result and does not stop the rest.
    for (auto& run : running) counts.push_back(run.get());
  }
  return counts;
}

void set_head_metadata(RepositoryReference& reference, std::string_view date,
                       std::string_view name, std::string_view email) {
  auto head = commit_head_metadata(date, name, email);
  reference.head_authored_at = head.authored_at;
  reference.head_author_name = std::move(head.author_name);
  reference.head_author_email = std::move(head.author_email);
}

TagMetadata tag_metadata(std::string_view date, std::string_view name, std::string_view email) {
  return {parse_unix_timestamp(date), non_empty(name), clean_email(email)};
}

bool has_metadata(const RemoteTag& tag) {
  return tag.created_at || tag.author_name || tag.author_email;
}

}  // namespace

// The parser reads these fields by position, so adding or moving an atom also means changing its
// indexes and its expected count.
std::string remote_branch_format() {
  return format_of({"%(refname)", "%(refname:short)", "%(objectname)", "%(authordate:unix)",
                    "%(authorname)", "%(authoremail)", "%(symref)"});
}

// The upstream sits at index 3 here, which shifts the date, name and email one place further than
// in the remote-branch layout.
std::string local_branch_format() {
  return format_of({"%(refname)", "%(refname:short)", "%(objectname)", "%(upstream:short)",
                    "%(authordate:unix)", "%(authorname)", "%(authoremail)"});
}

// The atoms with "*" describe the object a tag object points at. Fields 3 and 11 are read by both
// the nested-id collector and the tag parser.
std::string tag_format() {
  return format_of({"%(refname)", "%(refname:short)", "%(objectname)", "%(*objectname)",
                    "%(objecttype)", "%(taggerdate:unix)", "%(taggername)", "%(taggeremail)",
                    "%(committerdate:unix)", "%(committername)", "%(committeremail)",
                    "%(*objecttype)"});
}

// The returned views point into `text`, so the text must outlive the records.
std::vector<std::vector<std::string_view>> split_records(std::string_view text) {
  std::vector<std::vector<std::string_view>> records;
  while (!text.empty()) {
    const auto end = text.find('\0');
    // Without a closing NUL, the rest of the text is taken as the last record.
    auto record = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // The line feed Git writes after the previous record.
    if (record.starts_with('\n')) record.remove_prefix(1);
    if (record.ends_with('\r')) record.remove_suffix(1);
    // The line feed after the final NUL leaves an empty piece, which is not a record.
    if (record.empty()) continue;
    auto& fields = records.emplace_back();
    // Empty fields are kept, including a trailing one, so a missing author or upstream does not
    // shift the fields after it or change the count.
    for (std::size_t start = 0;;) {
      const auto separator = record.find(kFieldSeparator, start);
      // At the last field the separator is npos, and substr cuts the oversized length back to the
      // end of the record.
      fields.push_back(record.substr(start, separator - start));
      if (separator == std::string_view::npos) break;
      start = separator + 1;
    }
  }
  return records;
}

std::expected<std::vector<RepositoryReference>, RepositoryError> parse_remote_branch_records(
    std::string_view text) {
  std::vector<RepositoryReference> references;
  for (const auto& fields : split_records(text)) {
    if (fields.size() != 7) {
      return std::unexpected(RepositoryError::git_failed("unexpected remote reference output"));
    }
    if (!fields[6].empty()) continue;  // a symbolic reference such as origin/HEAD
    RepositoryReference reference;
    reference.full_name = owned(fields[0]);
    reference.display_name = owned(fields[1]);
    reference.target = owned(fields[2]);
    reference.kind = ReferenceKind::Remote;
    reference.local = false;
    set_head_metadata(reference, fields[3], fields[4], fields[5]);
    references.push_back(std::move(reference));
  }
  return references;
}

std::expected<std::vector<RepositoryReference>, RepositoryError> parse_reference_records_with_counts(
    ReferenceKind kind, std::string_view text, const std::vector<RepositoryReference>& remote_branches,
    const CountingFunction& count, std::size_t concurrent_counts) {
  const auto records = split_records(text);
  const auto malformed = [] {
    return std::unexpected(RepositoryError::git_failed("unexpected branch reference output"));
  };

  // Name to target: remote branches first, local branches replacing them.
  std::unordered_map<std::string_view, std::string_view> targets;
  // A local branch may track another one that comes later in the listing, so the map is completed
  // before any upstream is looked up. Its views point into `remote_branches` and `text`, which
  // both outlive it.
  for (const auto& remote : remote_branches) targets[remote.display_name] = remote.target;
  for (const auto& fields : records) {
    // Checking every record here lets the later loops index fields freely, and malformed output
    // fails before any counting starts.
    if (fields.size() != 7) return malformed();
    targets[fields[1]] = fields[2];
  }

  std::vector<RepositoryReference> references;
  std::vector<std::optional<std::string_view>> upstream_targets;
  references.reserve(records.size());
  upstream_targets.reserve(records.size());
  for (const auto& fields : records) {
    RepositoryReference reference;
    reference.full_name = owned(fields[0]);
    reference.display_name = owned(fields[1]);
    reference.target = owned(fields[2]);
    reference.kind = kind;
    reference.local = true;
    reference.upstream = non_empty(fields[3]);
    // Stays empty when the branch has no upstream or its upstream is not listed. In the second
    // case the upstream name is still kept on the reference, and the counting function receives no
    // target.
    std::optional<std::string_view> upstream_target;
    if (reference.upstream) {
      if (const auto found = targets.find(*reference.upstream); found != targets.end()) {
        upstream_target = found->second;
      }
    }
    upstream_targets.push_back(upstream_target);
    set_head_metadata(reference, fields[4], fields[5], fields[6]);
    references.push_back(std::move(reference));
  }

  auto counts = count_all(records, upstream_targets, count, concurrent_counts);
  for (std::size_t index = 0; index < references.size(); ++index) {
    // The error returned is the first in branch order, not the first to occur, and the references
    // already built are dropped.
    if (!counts[index]) return std::unexpected(std::move(counts[index].error()));
    std::tie(references[index].ahead, references[index].behind) = *counts[index];
  }
  return references;
}

std::vector<std::string> nested_tag_ids(std::string_view text) {
  std::vector<std::string> ids;
  for (const auto& fields : split_records(text)) {
    // Field 4 is not consulted: a peeled type of "tag" already shows that a tag points at another
    // tag. Records of another size are skipped here and reported by the tag parser.
    if (fields.size() == 12 && fields[11] == "tag" && !fields[3].empty()) ids.emplace_back(fields[3]);
  }
  return ids;
}

std::expected<std::vector<RepositoryReference>, RepositoryError> parse_tag_records(
    std::string_view text, const RemoteTagMap& remote_tags, const NestedTagTargets& nested) {
  std::vector<RepositoryReference> references;
  for (const auto& fields : split_records(text)) {
    if (fields.size() != 12) {
      return std::unexpected(RepositoryError::git_failed("unexpected tag reference output"));
    }
    RepositoryReference reference;
    reference.full_name = owned(fields[0]);
    reference.display_name = owned(fields[1]);
    reference.target = owned(fields[2]);
    reference.kind = ReferenceKind::Tag;
    reference.local = true;

    auto tagger = tag_metadata(fields[5], fields[6], fields[7]);
    auto committer = tag_metadata(fields[8], fields[9], fields[10]);
    TagMetadata metadata;
    // The object that remote tags are compared with: the tag's own target for a lightweight tag,
    // the peeled object for a tag object.
    std::string_view commit = fields[2];
    if (fields[4] == "tag") {
      metadata = TagMetadata::with_fallback(std::move(tagger), std::move(committer));
      std::string_view peeled = fields[3];
      // If tag A points at tag B and B at commit C, field 3 holds B and `nested` maps B to C, so
      // the peeled target becomes C. Without an entry for B it stays B.
      if (fields[11] == "tag") {
        if (const auto found = nested.find(std::string(peeled)); found != nested.end()) peeled = found->second;
      }
      reference.peeled_target = non_empty(peeled);
      if (!peeled.empty()) commit = peeled;
    } else {
      // A lightweight tag has no tagger, so the committer's details come first.
      metadata = TagMetadata::with_fallback(std::move(committer), std::move(tagger));
    }

    const RemoteTag* chosen = nullptr;
    if (const auto found = remote_tags.find(reference.display_name); found != remote_tags.end()) {
      for (const auto& remote : found->second) {
        // A remote that has a tag of this name on another commit is not listed as carrying this
        // one.
        if (remote.target != commit) continue;
        reference.remote_names.push_back(remote.remote);
        // The remote is already recorded as a carrier; without any details it just cannot supply
        // the metadata.
        if (!has_metadata(remote)) continue;
        // The first remote with details is taken, and "origin" replaces any other: "fork" then
        // "origin" ends with "origin", and so does the reverse order.
        if (chosen == nullptr || (chosen->remote != "origin" && remote.remote == "origin")) {
          chosen = &remote;
        }
      }
    }
    if (chosen != nullptr) {
      // The remote's details replace the local ones as a set, so a field the remote lacks ends up
      // empty even if the local tag had it.
      metadata = {chosen->created_at, chosen->author_name, chosen->author_email};
    }
    reference.tag_created_at = metadata.created_at;
    reference.tag_author_name = std::move(metadata.author_name);
    reference.tag_author_email = std::move(metadata.author_email);
    references.push_back(std::move(reference));
  }
  return references;
}

// Text that is not a number gives no value rather than an error, so one odd date does not fail the
// listing.
std::optional<std::int64_t> parse_unix_timestamp(std::string_view text) {
  const auto value = support::decimal::parse_signed(text);
  return value ? std::optional(*value) : std::nullopt;
}

std::optional<std::string> non_empty(std::string_view text) {
  return text.empty() ? std::nullopt : std::optional(std::string(text));
}

std::optional<std::string> clean_email(std::string_view text) {
  // Trimming comes first, since an outer space would hide the brackets from the loops below. "<>"
  // ends up empty and so gives no value.
  text = support::utf8::trim(text);
  while (text.starts_with('<')) text.remove_prefix(1);
  while (text.ends_with('>')) text.remove_suffix(1);
  return non_empty(text);
}

CommitHeadMetadata commit_head_metadata(std::string_view date, std::string_view name,
                                        std::string_view email) {
  return {parse_unix_timestamp(date), non_empty(name), clean_email(email)};
}

// A primary with only a date and a fallback with a date and a name give the primary's date and the
// fallback's name.
TagMetadata TagMetadata::with_fallback(TagMetadata primary, TagMetadata fallback) {
  return {primary.created_at ? primary.created_at : fallback.created_at,
          primary.author_name ? std::move(primary.author_name) : std::move(fallback.author_name),
          primary.author_email ? std::move(primary.author_email) : std::move(fallback.author_email)};
}

}  // namespace quorvanta::references
