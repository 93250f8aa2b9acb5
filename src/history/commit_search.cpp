/*
 * Answers a search request by opening the repository, listing the roots of the shown history and
 * putting the commits of one walk through the filter and then the text match. The search text is
 * trimmed and lower-cased once, at the entry point; the functions below it expect that form and
 * lower only the commit's side. A failing step ends the query with its error, so a partial list of
 * matches is not returned.
 */
#include "history/commit_search.hpp"

#include <algorithm>
#include <optional>

#include "history/commit_stream.hpp"
#include "history/history_listing.hpp"
#include "repository/inspection.hpp"
#include "support/utf8.hpp"

namespace quorvanta::history {
namespace {

using repository::RepositoryError;

constexpr std::uint64_t kSearchBatch = 500;

bool is_id_character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The id prefix a search text stands for, if it is one.
std::optional<std::string_view> id_candidate(std::string_view text) {
  if (text.size() < 4) return std::nullopt;
  std::string_view candidate = text;
  // "abc1234" is an id prefix, while "abc123" is one digit short and is searched as text. After
  // "sha:" four digits are enough, so "sha:abcd" is a prefix; "sha:abc" falls back to a text
  // search with the "sha:" still in it.
  std::size_t shortest = 7;
  if (text.starts_with("sha:")) {
    candidate = text.substr(4);
    shortest = 4;
  }
  if (candidate.size() < shortest || candidate.size() > 40) return std::nullopt;
  if (!std::ranges::all_of(candidate, is_id_character)) return std::nullopt;
  return candidate;
}

// Unicode lower case; plain ASCII text is lowered byte by byte, which gives
// the same result without the Unicode machinery.
std::string lowered(std::string_view text) {
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and never
  // pass the comparison.
  if (std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return support::utf8::to_lower(text);
  }
  std::string result(text);
  for (auto& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

}  // namespace

std::expected<Json, std::string> write_json(const CommitSearchPayload& payload) {
  auto repository = repository::write_json(payload.repository);
  if (!repository) return std::unexpected(std::move(repository.error()));
  Json json = Json::object();
  json["contractVersion"] = 1;
  json["generation"] = payload.generation;
  json["repository"] = std::move(*repository);
  json["matches"] = payload.matches;
  return json;
}

bool commit_matches_search(const CommitSummary& commit, std::string_view search_text,
                           bool include_body) {
  if (const auto candidate = id_candidate(search_text)) {
    // The candidate is compared as it stands, although id_candidate also accepts capitals, so the
    // search text must already be lower-cased.
    return lowered(commit.id).starts_with(*candidate);
  }
  std::string text;
  // The id counts twice because the short id is at most as long, and the 5 is for the line feeds
  // after the fields.
  text.reserve(commit.id.size() * 2 + commit.subject.size() + commit.author_name.size() +
               commit.author_email.size() + (include_body ? commit.body.size() : 0) + 5);
  text += commit.id;
  // The line feeds keep a search text that has none itself from matching across the end of one
  // field and the start of the next.
  text += '\n';
  text += commit.short_id;
  text += '\n';
  text += commit.subject;
  text += '\n';
  text += commit.author_name;
  text += '\n';
  text += commit.author_email;
  text += '\n';
  if (include_body) text += commit.body;
  return lowered(text).find(search_text) != std::string::npos;
}

std::expected<std::vector<std::string>, RepositoryError> search_commits_filtered(
    RawCommitSource& source, const CommitFilter& filter, std::string_view search_text,
    bool include_body) {
  std::vector<std::string> matches;
  for (std::uint64_t offset = 0;; offset += kSearchBatch) {
    auto batch = source.read(offset, kSearchBatch);
    if (!batch) return std::unexpected(std::move(batch.error()));
    for (const auto& commit : *batch) {
      if (filter.matches(commit) && commit_matches_search(commit, search_text, include_body)) {
        matches.push_back(commit.id);
      }
    }
    // The size of the batch before filtering tells the end of the walk: 1200 commits are read as
    // 500, 500 and 200, and exactly 1000 need a third, empty batch. A source must therefore return
    // a short batch only at its end.
    if (batch->size() < kSearchBatch) return matches;
  }
}

std::expected<std::vector<std::string>, RepositoryError> search_commits_filtered(
    const std::filesystem::path& repository, const std::vector<HistoryRoot>& roots,
    const ReferenceLabelMap& labels, const CommitFilter& filter, std::string_view search_text,
    bool include_body) {
  // Given no revision, `git log` would walk HEAD, so an empty root list has to be answered here.
  if (roots.empty()) return std::vector<std::string>{};
  // Search reads the whole walk in batches; one command-line walk streams it,
  // where slice reads would walk again from the start for every batch. Both
  // readers give the same commits.
  auto stream = CommitStream::start(repository, roots, 0);
  if (!stream) return std::unexpected(std::move(stream.error()));

  // Each batch lets go of the one before it, so the walk holds one batch.
  class ReleasingSource final : public RawCommitSource {
   public:
    ReleasingSource(CommitStream& stream, const ReferenceLabelMap& labels)
        : stream_(stream), labels_(labels) {}
    std::expected<std::vector<CommitSummary>, RepositoryError> read(std::uint64_t offset,
                                                                    std::uint64_t count) override {
      // Offsets may only grow: once records are released, the stream refuses a read that starts
      // before them.
      stream_.release_before(offset);
      return stream_.read(offset, count, labels_);
    }

   private:
    CommitStream& stream_;
    const ReferenceLabelMap& labels_;
  } source(**stream, labels);
  return search_commits_filtered(source, filter, search_text, include_body);
}

std::expected<CommitSearchPayload, RepositoryError> query_commit_search_with_pinned_branches(
    const CommitSearchRequest& request) {
  // Search always streams the command-line walk, so no library reader is opened.
  auto summary = repository::open_repository(request.path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  CommitSearchPayload payload;
  payload.generation = request.generation;
  const auto search_text = support::utf8::to_lower(support::utf8::trim(request.search_query));
  // A blank search text skips the listing and the walk, and the payload then carries the
  // repository with no matches.
  if (!search_text.empty()) {
    const auto& repository = summary->path;
    auto listing = history_listing(*summary, request.query, request.pinned_branches);
    if (!listing) return std::unexpected(std::move(listing.error()));
    const auto labels = reference_labels(listing->references);
    auto filter = parse_commit_filter(repository, request.query);
    if (!filter) return std::unexpected(std::move(filter.error()));
    auto matches = search_commits_filtered(repository, listing->roots, labels, *filter,
                                           search_text, request.include_body);
    if (!matches) return std::unexpected(std::move(matches.error()));
    payload.matches = std::move(*matches);
  }
  // The summary is moved last, because `repository` above refers to the path inside it and the
  // listing reads it too.
  payload.repository = std::move(*summary);
  return payload;
}

}  // namespace quorvanta::history
