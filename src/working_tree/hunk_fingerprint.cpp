/*
 * Joins a hunk's header and body lines into one text, hashes it and spells the hash in base 36.
 * The lookup by position finds the header and takes the lines up to the next header, or to the
 * end, as the body. The layout of the joined text decides the value, so a changed separator would
 * change the fingerprints.
 */
#include "working_tree/hunk_fingerprint.hpp"

#include <algorithm>

namespace quorvanta::working_tree::patch {
namespace {

using commit_details::patch::PatchLineKind;

constexpr std::uint32_t kOffsetBasis = 2'166'136'261U;
constexpr std::uint32_t kPrime = 16'777'619U;

bool is_hunk(const PatchLine& line) { return line.kind == PatchLineKind::Hunk; }

}  // namespace

std::uint32_t fnv1a_32(std::string_view bytes) {
  std::uint32_t hash = kOffsetBasis;
  for (const char byte : bytes) {
    // The cast keeps bytes from 0x80 up from being sign-extended into the upper 24 bits of the
    // hash.
    hash ^= static_cast<unsigned char>(byte);
    hash *= kPrime;
  }
  return hash;
}

std::string base36(std::uint32_t value) {
  constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string text;
  // Digits come out lowest first: 71 gives "z", then "1", reversed to "1z". The loop runs once for
  // 0, giving "0".
  do {
    text.push_back(kDigits[value % 36]);
    value /= 36;
  } while (value != 0);
  std::ranges::reverse(text);
  return text;
}

std::string hunk_fingerprint(const PatchLine& header, std::span<const PatchLine> body) {
  std::string text = header.content;
  text.push_back('\n');
  bool first = true;
  for (const auto& line : body) {
    // Line feeds separate the lines, with none after the last, and NULs separate the fields within
    // a line.
    if (!first) text.push_back('\n');
    first = false;
    text += commit_details::patch::to_string(line.kind);
    text.push_back('\0');
    text += line.content;
    text.push_back('\0');
    text += commit_details::patch::to_string(line.line_ending);
  }
  return base36(fnv1a_32(text));
}

std::expected<std::string, repository::RepositoryError> patch_hunk_fingerprint(
    const std::vector<PatchLine>& lines, std::uint64_t hunk_index) {
  std::uint64_t seen = 0;
  for (auto header = lines.begin(); header != lines.end(); ++header) {
    if (!is_hunk(*header)) continue;
    if (seen++ != hunk_index) continue;
    const auto body_end = std::find_if(std::next(header), lines.end(), is_hunk);
    return hunk_fingerprint(*header, std::span(std::next(header), body_end));
  }
  return std::unexpected(
      repository::RepositoryError::refused("selected hunk is no longer available"));
}

}  // namespace quorvanta::working_tree::patch
