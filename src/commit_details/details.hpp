#pragma once
// The details of one commit against a chosen parent, and of a comparison of
// two commits shown as if it were one commit.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commit_details/changed_files.hpp"
#include "repository/repository_error.hpp"
#include "support/json.hpp"

namespace quorvanta::commit_details {

using repository::RepositoryError;

struct CommitSignature {
  std::string status;  // Git's %G? letter; empty when not read
  std::optional<std::string> signer;
  std::optional<std::string> key;
};

struct CommitDetails {
  std::string id;
  std::string short_id;
  std::vector<std::string> parents;
  std::optional<std::string> compared_parent;
  std::string author_name;
  std::string author_email;
  std::int64_t authored_at = 0;
  std::string committer_name;
  std::string committer_email;
  std::int64_t committed_at = 0;
  std::string subject;
  std::string body;
  std::optional<std::string> notes;
  CommitSignature signature;
  std::vector<files::ChangedFile> files;
  std::uint64_t additions = 0;
  std::uint64_t deletions = 0;
};

struct CommitDetailsPayload {
  std::uint64_t generation = 0;
  CommitDetails commit;
};

void to_json(Json& json, const CommitSignature& signature);
void to_json(Json& json, const CommitDetails& details);
void to_json(Json& json, const CommitDetailsPayload& payload);

// The 14 NUL-separated fields of the metadata record; the last (the body)
// keeps any further NUL bytes.
inline constexpr std::size_t kMetadataFieldCount = 14;
using MetadataFields = std::array<std::string_view, kMetadataFieldCount>;
std::expected<MetadataFields, RepositoryError> split_metadata(std::string_view output);

// Runs the metadata command for a commit (retried without the signature fields
// when the user's gpg.format is one Git rejects) and returns its output.
std::expected<std::string, RepositoryError> commit_metadata_output(
    const std::filesystem::path& repository, std::string_view commit);

// The parent the changes are shown against: the requested one when it equals
// a parent id byte for byte, else the first parent; none for a root commit.
std::expected<std::optional<std::string>, RepositoryError> select_parent(
    const std::vector<std::string>& parents, const std::optional<std::string>& requested);

// In an opened repository.
std::expected<CommitDetailsPayload, RepositoryError> query_commit_details_in_repository(
    const std::filesystem::path& repository, std::string_view commit,
    const std::optional<std::string>& parent, std::uint64_t generation);
std::expected<CommitDetailsPayload, RepositoryError> query_compare_diff_details_in_repository(
    const std::filesystem::path& repository, std::string_view base, std::string_view target,
    std::uint64_t generation);

}  // namespace quorvanta::commit_details
