#pragma once
// The fingerprint of a diff hunk: a short base-36 text of the 32-bit FNV-1a
// hash of the hunk's header and body lines (kind, content and line ending of
// each). The interface computes the same value over the lines it shows, so an
// action can be refused when the hunk at that position is no longer the one
// the user reviewed.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commit_details/patch_lines.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::working_tree::patch {

using commit_details::patch::PatchLine;

// FNV-1a, 32 bits, over the bytes.
std::uint32_t fnv1a_32(std::string_view bytes);

// The number in base 36 (digits 0-9 then a-z), no leading zeros.
std::string base36(std::uint32_t value);

// The fingerprint of a header line and the lines of its body.
std::string hunk_fingerprint(const PatchLine& header, std::span<const PatchLine> body);

// The fingerprint of the hunk at `hunk_index` (from 0) among the hunk lines of
// the list; "selected hunk is no longer available" when there are fewer.
std::expected<std::string, repository::RepositoryError> patch_hunk_fingerprint(
    const std::vector<PatchLine>& lines, std::uint64_t hunk_index);

}  // namespace quorvanta::working_tree::patch
