#pragma once
// Readers of the two Git outputs behind a batched index snapshot: the
// NUL-separated `ls-files --stage -z` listing and the length-delimited
// `cat-file --batch` answers. Anything that breaks their shape fails the whole
// read with one fixed error rather than a guess.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "repository/repository_error.hpp"

namespace quorvanta::undo_actions::index {

// "Git returned an unsupported index snapshot; retry after checking the Git installation"
repository::RepositoryError unsupported_snapshot();

struct StageEntry {
  std::string mode;
  std::string object_id;
  std::string path;
};

// The stage-0 entries of a listing, in listing order. Entries of other stages
// are validated and left out.
std::expected<std::vector<StageEntry>, repository::RepositoryError> parse_stage_listing(
    std::string_view output);

// The contents of each requested blob, in request order, from one `cat-file
// --batch` output answering exactly these object ids.
std::expected<std::vector<std::string>, repository::RepositoryError> parse_batch_output(
    std::string_view output, const std::vector<std::string>& object_ids);

}  // namespace quorvanta::undo_actions::index
