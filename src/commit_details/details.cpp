/*
 * Builds the details of a commit, or of a comparison dressed as a commit, from `git show` output
 * and turns them into JSON. For a commit, one run yields the metadata and the changes against the
 * first parent; a separate diff runs when another parent was chosen. The metadata is cut into
 * NUL-separated fields that are views into the output, so that output must outlive their use. A
 * comparison takes people and dates from the target commit and its files from a diff between both
 * ids, then fills in a made-up subject and body.
 */
#include "commit_details/details.hpp"

#include <fmt/format.h>

#include <future>

#include "commit_details/changed_files.hpp"
#include "commit_details/commit_changes.hpp"
#include "commit_details/git.hpp"
#include "commit_details/text_fields.hpp"
#include "git_command/run_origin.hpp"
#include "git_read_backend/git_read_backend.hpp"
#include "support/revision_text.hpp"
#include "support/utf8.hpp"

namespace quorvanta::commit_details {
namespace {

// Each %x00 prints a NUL between two fields, and the 14 placeholders must keep the order of Field
// below. The body comes last because the format itself does not mark its end.
constexpr std::string_view kFormat =
    "--format=%H%x00%h%x00%P%x00%an%x00%ae%x00%at%x00%cn%x00%ce%x00%ct%x00%s%x00%G?%x00%GS%x00%GK%"
    "x00%b";
// Leaves the three signature fields empty but keeps their separators, so the body is still field
// 13 and the same splitting code serves both formats.
constexpr std::string_view kFormatWithoutSignature =
    "--format=%H%x00%h%x00%P%x00%an%x00%ae%x00%at%x00%cn%x00%ce%x00%ct%x00%s%x00%x00%x00%x00%b";

// A plain enum, so its values index MetadataFields directly. kBody is 13, the last slot of
// kMetadataFieldCount; a new field has to be added here, in both formats and in the count.
enum Field : std::size_t {
  kId,
  kShortId,
  kParents,
  kAuthorName,
  kAuthorEmail,
  kAuthoredAt,
  kCommitterName,
  kCommitterEmail,
  kCommittedAt,
  kSubject,
  kSignatureStatus,
  kSigner,
  kKey,
  kBody,
};

// Matches on Git's wording, so that only this configuration problem causes a second run; other
// failures go to the caller as they are.
bool rejects_gpg_format(const RepositoryError& error) {
  const auto& text = error.detail();
  return error.kind() == RepositoryError::Kind::GitFailed &&
         (text.find("invalid value for 'gpg.format'") != std::string::npos ||
          text.find("bad config variable 'gpg.format'") != std::string::npos);
}

// A missing value becomes an explicit null, so the key stays in the object.
Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// The first `count` characters (Unicode scalar values) of an id.
std::string prefix_of(std::string_view id, std::size_t count) {
  // Steps by whole characters and stops at the end of a short id, so the cut does not fall inside
  // a character. With a count of 7, a 40-digit hexadecimal id gives its first 7 bytes.
  std::size_t offset = 0;
  for (std::size_t taken = 0; taken < count && offset < id.size(); ++taken) {
    offset += support::utf8::decode_at(id, offset).length;
  }
  return std::string(id.substr(0, offset));
}

// Adds to the totals instead of setting them, so it must run once, after the files are in place. A
// binary file has no counts and adds 0: a file with 3 added and 1 deleted, a binary one, and one
// with 2 added and 0 deleted give 5 and 1.
void sum_line_counts(CommitDetails& details) {
  for (const auto& file : details.files) {
    details.additions += file.additions.value_or(0);
    details.deletions += file.deletions.value_or(0);
  }
}

// The author and committer fields, shared by both kinds of details.
std::expected<void, RepositoryError> read_people(const MetadataFields& fields,
                                                 CommitDetails& details) {
  // Both times are parsed before anything is written, so a bad timestamp leaves `details` as it
  // was.
  auto authored_at = parse_timestamp(fields[kAuthoredAt]);
  if (!authored_at) return std::unexpected(authored_at.error());
  auto committed_at = parse_timestamp(fields[kCommittedAt]);
  if (!committed_at) return std::unexpected(committed_at.error());
  details.author_name = text_field(fields[kAuthorName]);
  details.author_email = text_field(fields[kAuthorEmail]);
  details.authored_at = *authored_at;
  details.committer_name = text_field(fields[kCommitterName]);
  details.committer_email = text_field(fields[kCommitterEmail]);
  details.committed_at = *committed_at;
  return {};
}

}  // namespace

void to_json(Json& json, const CommitSignature& signature) {
  json = Json::object();
  json["status"] = signature.status;
  json["signer"] = optional_text(signature.signer);
  json["key"] = optional_text(signature.key);
}

void to_json(Json& json, const CommitDetails& details) {
  json = Json::object();
  json["id"] = details.id;
  json["shortId"] = details.short_id;
  json["parents"] = details.parents;
  json["comparedParent"] = optional_text(details.compared_parent);
  json["authorName"] = details.author_name;
  json["authorEmail"] = details.author_email;
  json["authoredAt"] = details.authored_at;
  json["committerName"] = details.committer_name;
  json["committerEmail"] = details.committer_email;
  json["committedAt"] = details.committed_at;
  json["subject"] = details.subject;
  json["body"] = details.body;
  json["notes"] = optional_text(details.notes);
  json["signature"] = details.signature;
  json["files"] = details.files;
  json["additions"] = details.additions;
  json["deletions"] = details.deletions;
}

void to_json(Json& json, const CommitDetailsPayload& payload) {
  json = Json::object();
  json["contractVersion"] = 1;
  json["generation"] = payload.generation;
  json["commit"] = payload.commit;
}

// Cuts at the first 13 NULs and leaves the rest as the body. The fields point into the bytes
// behind `output`, which the caller must keep alive.
std::expected<MetadataFields, RepositoryError> split_metadata(std::string_view output) {
  MetadataFields fields;
  for (std::size_t index = 0; index + 1 < kMetadataFieldCount; ++index) {
    const auto nul = output.find('\0');
    // Fewer than 13 separators means the record is incomplete, so an error is returned instead of
    // partly filled fields.
    if (nul == std::string_view::npos) {
      return std::unexpected(RepositoryError::git_failed("unexpected commit metadata output"));
    }
    fields[index] = output.substr(0, nul);
    output.remove_prefix(nul + 1);
  }
  fields[kMetadataFieldCount - 1] = output;
  return fields;
}

std::expected<std::string, RepositoryError> commit_metadata_output(
    const std::filesystem::path& repository, std::string_view commit) {
  // Peeled to the commit, so that an annotated tag's name shows its commit
  // rather than the tag object before it.
  const std::string revision = std::string(commit) + "^{commit}";
  const auto run = [&](std::string_view format) {
    return git::git_output(repository, {"show", "--no-patch", "--no-show-signature",
                                        "--encoding=UTF-8", std::string(format), revision});
  };
  auto output = run(kFormat);
  // The second attempt changes only the format; its output has the same 14 fields, with the
  // signature ones empty.
  if (!output && rejects_gpg_format(output.error())) output = run(kFormatWithoutSignature);
  if (!output) return std::unexpected(output.error());
  return std::move(output->stdout_bytes);
}

namespace {

// The commit's metadata, then its files and counts against its first parent
// (against nothing for a root commit), from one `git show`: the metadata's
// fields end at the NUL after the body, and the changes follow a newline.
struct MetadataAndChanges {
  // The two positions are offsets into this string rather than views, which moving a short string
  // could leave dangling.
  std::string output;
  std::size_t metadata_end = 0;  // the NUL after the body
  std::size_t changes_start = 0;
};

std::expected<MetadataAndChanges, RepositoryError> metadata_and_changes_output(
    const std::filesystem::path& repository, std::string_view commit) {
  const std::string revision = std::string(commit) + "^{commit}";
  // `--diff-merges=first-parent` limits a merge to one comparison, so it yields the same two-part
  // output as an ordinary commit.
  const auto run = [&](std::string_view format) {
    return git::git_output(repository,
                           {"show", "--no-notes", "--no-show-signature", "--encoding=UTF-8",
                            "--no-ext-diff", "--no-color", "--root", "--diff-merges=first-parent",
                            "-r", "-M", "-C", "--raw", "--numstat", "-z", std::string(format),
                            revision});
  };
  auto output = run(kFormat);
  if (!output && rejects_gpg_format(output.error())) output = run(kFormatWithoutSignature);
  if (!output) return std::unexpected(output.error());
  MetadataAndChanges result{std::move(output->stdout_bytes)};
  std::size_t position = 0;
  // Looks for 14 NULs, one more than split_metadata does, since here the body has an end mark too.
  // If the last one is at offset 200, `position` ends at 201 and metadata_end is 200; a newline at
  // 201 then puts changes_start at 202.
  for (std::size_t field = 0; field < kMetadataFieldCount; ++field) {
    position = result.output.find('\0', position);
    if (position == std::string::npos) {
      return std::unexpected(RepositoryError::git_failed("unexpected commit metadata output"));
    }
    ++position;
  }
  result.metadata_end = position - 1;
  // With nothing after the metadata, changes_start equals the output's size, which still gives a
  // valid empty view of the changes.
  if (position < result.output.size() && result.output[position] == '\n') ++position;
  result.changes_start = position;
  return result;
}

// Wraps the files in CommitChanges so the caller can choose between this and
// collect_commit_changes in one expression; the notes stay unset.
std::expected<CommitChanges, RepositoryError> parse_changes(std::string_view output) {
  auto changed = files::parse_raw_and_numstat(output);
  if (!changed) return std::unexpected(changed.error());
  CommitChanges result;
  result.files = std::move(*changed);
  return result;
}

}  // namespace

// A requested parent that is not in the list is refused, not replaced by the first one. An
// abbreviated id does not match, and for a root commit every requested parent is refused.
std::expected<std::optional<std::string>, RepositoryError> select_parent(
    const std::vector<std::string>& parents, const std::optional<std::string>& requested) {
  if (requested) {
    for (const auto& parent : parents) {
      if (parent == *requested) return std::optional<std::string>(parent);
    }
    return std::unexpected(
        RepositoryError::refused("selected parent is not a parent of the commit"));
  }
  // Having no parent is a valid answer: a value holding an empty optional, which keeps a root
  // commit apart from a refusal.
  if (parents.empty()) return std::optional<std::string>{};
  return std::optional<std::string>(parents.front());
}

std::expected<CommitDetailsPayload, RepositoryError> query_commit_details_in_repository(
    const std::filesystem::path& repository, std::string_view commit,
    const std::optional<std::string>& parent, std::uint64_t generation) {
  if (auto valid = git::check_revision_name(commit); !valid) return std::unexpected(valid.error());
  // A full id names the commit before it is read, so its note is read beside it.
  std::future<std::expected<std::optional<std::string>, RepositoryError>> early_note;
  if (support::revision_text::is_object_id(commit)) {
    // If a later step returns early, the future's destructor waits for this task, so its reference
    // to `repository` stays valid.
    early_note = std::async(std::launch::async,
                            git_command::carry_origin([&repository, id = std::string(commit)] {
                              return git::optional_git_output(repository, {"notes", "show", id});
                            }));
  }
  auto output = metadata_and_changes_output(repository, commit);
  if (!output) return std::unexpected(output.error());
  const std::string_view text = output->output;
  // Stops before the NUL that ends the body, which would otherwise become part of it.
  auto fields = split_metadata(text.substr(0, output->metadata_end));
  if (!fields) return std::unexpected(fields.error());

  CommitDetails details;
  // Git separates parent ids with spaces; a root commit has an empty field and so no parents.
  const std::string parents_text = text_field((*fields)[kParents]);
  for (const auto parent_id : split_whitespace(parents_text))
    details.parents.emplace_back(parent_id);
  auto compared_parent = select_parent(details.parents, parent);
  if (!compared_parent) return std::unexpected(compared_parent.error());
  details.compared_parent = std::move(*compared_parent);
  details.id = text_field((*fields)[kId]);

  // Everything after the metadata names the commit by its id, so the files
  // and the note describe the commit the metadata came from.
  // The run above compared the first parent; another parent is read apart.
  const bool first_parent_compared =
      details.parents.empty() || details.compared_parent == details.parents.front();
  // For a merge with parents A and B, asking for B needs a second diff, while asking for A or for
  // none reuses the text already read. That diff is told to skip the note, which is read below.
  auto changes = first_parent_compared
                     ? parse_changes(text.substr(output->changes_start))
                     : collect_commit_changes(repository, details.id, details.compared_parent,
                                              false, git_read_backend::status().uses_library());
  if (!changes) return std::unexpected(changes.error());
  details.files = std::move(changes->files);
  // early_note is valid only when the caller passed a full id; otherwise the note had to wait for
  // the id from the metadata.
  auto note = early_note.valid() ? early_note.get()
                                 : git::optional_git_output(repository, {"notes", "show", details.id});
  if (!note) return std::unexpected(note.error());
  details.notes = std::move(*note);
  sum_line_counts(details);

  details.signature.status = text_field((*fields)[kSignatureStatus]);
  details.short_id = text_field((*fields)[kShortId]);
  if (auto people = read_people(*fields, details); !people) return std::unexpected(people.error());
  details.subject = text_field((*fields)[kSubject]);
  details.signature.signer = non_empty_field((*fields)[kSigner]);
  details.signature.key = non_empty_field((*fields)[kKey]);
  // The trimmed text is copied in this same statement, while the temporary it comes from still
  // exists.
  details.body = std::string(support::utf8::trim_end(text_field((*fields)[kBody])));
  return CommitDetailsPayload{generation, std::move(details)};
}

std::expected<CommitDetailsPayload, RepositoryError> query_compare_diff_details_in_repository(
    const std::filesystem::path& repository, std::string_view base, std::string_view target,
    std::uint64_t generation) {
  for (const auto name : {base, target}) {
    if (auto valid = git::check_revision_name(name); !valid) return std::unexpected(valid.error());
  }
  auto resolved = git::resolve_two_commits(repository, base, target);
  if (!resolved) return std::unexpected(resolved.error());
  // These names refer into `resolved`, so target_id may be moved only after its last use below.
  auto& [base_id, target_id] = *resolved;
  auto output = commit_metadata_output(repository, target_id);
  if (!output) return std::unexpected(output.error());
  auto fields = split_metadata(*output);
  if (!fields) return std::unexpected(fields.error());

  CommitDetails details;
  // The base id stands in as the compared parent, which makes the diff run between the two commits
  // even when they are not parent and child.
  auto changes = collect_commit_changes(repository, target_id, base_id, false,
                                        git_read_backend::status().uses_library());
  if (!changes) return std::unexpected(changes.error());
  details.files = std::move(changes->files);
  sum_line_counts(details);
  if (auto people = read_people(*fields, details); !people) return std::unexpected(people.error());

  // These short forms are cut at seven characters, whereas a commit's own short id comes from Git.
  // Ids starting 1a2b3c4d and 9f8e7d6c give a subject ending in "1a2b3c4..9f8e7d6".
  const std::string base7 = prefix_of(base_id, 7);
  const std::string target7 = prefix_of(target_id, 7);
  details.short_id = target7;
  details.subject = fmt::format("Compare diff: {}..{}", base7, target7);
  details.body = fmt::format("Squash-style diff from {} to {}.", base7, target7);
  // The base is shown as the sole parent; the notes and the signature keep their empty defaults.
  details.parents = {base_id};
  details.compared_parent = base_id;
  details.id = std::move(target_id);
  return CommitDetailsPayload{generation, std::move(details)};
}

}  // namespace quorvanta::commit_details
