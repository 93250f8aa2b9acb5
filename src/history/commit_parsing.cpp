/*
 * Cuts the NUL-separated output of a walk into pieces, groups them by kFieldsPerCommit and builds
 * one CommitSummary per group. Within a group the id comes first, because the short id and the
 * label lookup are taken from it. A wrong number of pieces or a bad timestamp fails the whole
 * parse, so a caller gets all the rows or an error. ensure_git_success turns a failed run into the
 * same error type.
 */
#include "history/commit_parsing.hpp"

#include <algorithm>

#include "support/decimal.hpp"
#include "support/utf8.hpp"

namespace quorvanta::history {

bool is_ascii_whitespace_only(std::string_view text) {
  return std::ranges::all_of(text, [](char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
  });
}

std::string without_trailing_line_feeds(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

namespace {

constexpr std::size_t kShortIdLength = 7;

using support::utf8::first_characters;

// Runs of whitespace give no empty words, since a word is added only when the offset has moved
// past its start: "aa  bb" gives "aa" and "bb". Empty text gives an empty list, as for the parents
// of a root commit.
std::vector<std::string> split_at_whitespace(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  std::size_t offset = 0;
  while (offset < text.size()) {
    const auto decoded = support::utf8::decode_at(text, offset);
    if (support::utf8::is_whitespace(decoded.code_point)) {
      if (offset > start) words.emplace_back(text.substr(start, offset - start));
      start = offset + decoded.length;
    }
    offset += decoded.length;
  }
  if (text.size() > start) words.emplace_back(text.substr(start));
  return words;
}

}  // namespace

std::string text_field(std::string_view bytes) {
  auto text = support::utf8::decode_lossy(bytes);
  const auto first_kept = text.find_first_not_of('\n');
  // A field of nothing but line feeds has no first kept character, so the whole text goes.
  text.erase(0, first_kept == std::string::npos ? text.size() : first_kept);
  return text;
}

std::expected<std::vector<CommitSummary>, RepositoryError> parse_commits(
    std::string_view output, const ReferenceLabelMap& labels) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const auto end = output.find('\0', start);
    if (end == std::string_view::npos) {
      pieces.push_back(output.substr(start));
      break;
    }
    pieces.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  // The loop adds the piece after the last NUL even when it is empty, so back() is valid. Two
  // commits give 14 NULs and 15 pieces; the last, empty or a line feed, is dropped, and 14 divides
  // by 7. Empty output ends up as no commits.
  if (is_ascii_whitespace_only(pieces.back())) pieces.pop_back();
  if (pieces.size() % kFieldsPerCommit != 0) {
    return std::unexpected(RepositoryError::git_failed("unexpected commit history output"));
  }

  std::vector<CommitSummary> commits;
  commits.reserve(pieces.size() / kFieldsPerCommit);
  for (std::size_t base = 0; base < pieces.size(); base += kFieldsPerCommit) {
    CommitSummary commit;
    commit.id = text_field(pieces[base]);
    const auto authored_at = support::decimal::parse_signed(text_field(pieces[base + 4]));
    if (!authored_at) {
      return std::unexpected(RepositoryError::git_failed("invalid commit timestamp"));
    }
    commit.authored_at = *authored_at;
    commit.short_id = first_characters(commit.id, kShortIdLength);
    commit.parents = split_at_whitespace(text_field(pieces[base + 1]));
    commit.author_name = text_field(pieces[base + 2]);
    commit.author_email = text_field(pieces[base + 3]);
    commit.subject = without_trailing_line_feeds(text_field(pieces[base + 5]));
    commit.body = without_trailing_line_feeds(text_field(pieces[base + 6]));
    if (const auto found = labels.find(commit.id); found != labels.end()) {
      commit.references = found->second;
    }
    commits.push_back(std::move(commit));
  }
  return commits;
}

std::expected<void, RepositoryError> ensure_git_success(const support::ProcessOutput& output) {
  if (output.status.success()) return {};
  return std::unexpected(RepositoryError::git_failed(
      std::string(support::utf8::trim(support::utf8::decode_lossy(output.stderr_bytes)))));
}

}  // namespace quorvanta::history
