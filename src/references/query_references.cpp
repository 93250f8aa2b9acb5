/*
 * Answers a reference query: it collects a repository's references, parses the filter text and
 * keeps the references the filter accepts. The two overloads for a known repository differ only in
 * where the references come from, since a path goes straight to the collecting call and a summary
 * goes through the kept listing. Both then hand the list to one shared step that counts, filters
 * and fills the response. A listing error is returned in place of a response, while diagnostics
 * about the filter text travel inside a successful one.
 */
#include "references/query_references.hpp"

#include <algorithm>

#include "references/collect_references.hpp"
#include "references/listing_cache.hpp"
#include "references/reference_locations.hpp"
#include "repository/inspection.hpp"

namespace quorvanta::references {
namespace {

ReferenceQueryResponse answer_query(std::vector<RepositoryReference> collected,
                                    const std::string& query) {
  ReferenceQueryResponse response;
  response.query = query;
  response.total_references = collected.size();
  // Read before filtering moves references out: with 3 local branches and 5 tags, a filter
  // matching one tag still reports a total of 8 and all 3 branch names.
  for (const auto& reference : collected) {
    if (reference.kind == ReferenceKind::Branch) {
      response.local_branch_names.push_back(reference.display_name);
    }
  }

  auto filter = reference_filter::parse_reference_filter(query);
  // Without reference terms nothing is narrowed, so the whole list moves across and the matched
  // count equals the total.
  if (!filter.has_reference_terms) {
    response.references = std::move(collected);
  } else {
    const bool with_locations = std::ranges::any_of(
        filter.compiled_terms, [](const auto& term) { return term.location.has_value(); });
    // Computed over the whole list before the loop below moves entries away, because a branch's
    // location depends on the other references. Skipped when no term asks for a location.
    const auto locations = with_locations ? reference_locations(collected)
                                          : std::unordered_map<std::string, ReferenceLocation>{};
    for (auto& reference : collected) {
      bool keep;
      if (with_locations) {
        const auto found = locations.find(reference.full_name);
        keep = filter.matches_at(reference.kind, reference.display_name,
                                 found != locations.end() ? found->second : ReferenceLocation{});
      } else {
        keep = filter.matches(reference.kind, reference.display_name);
      }
      if (keep) response.references.push_back(std::move(reference));
    }
  }
  response.matched_references = response.references.size();
  response.parsed_terms = std::move(filter.terms);
  response.diagnostics = std::move(filter.diagnostics);
  return response;
}

}  // namespace

std::expected<ReferenceQueryResponse, repository::RepositoryError> query_repository_references(
    const std::filesystem::path& path, const std::string& query) {
  auto summary = repository::open_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  // Passing the summary, not its path, selects the overload that can reuse the kept listing.
  return query_repository_references_for_repository(*summary, query);
}

std::expected<ReferenceQueryResponse, repository::RepositoryError>
query_repository_references_for_repository(const std::filesystem::path& repository,
                                           const std::string& query) {
  auto collected = collect_references(repository);
  if (!collected) return std::unexpected(std::move(collected.error()));
  return answer_query(std::move(*collected), query);
}

std::expected<ReferenceQueryResponse, repository::RepositoryError>
query_repository_references_for_repository(const repository::RepositorySummary& repository,
                                           const std::string& query) {
  auto collected = collect_references_of(repository);
  if (!collected) return std::unexpected(std::move(collected.error()));
  return answer_query(std::move(*collected), query);
}

void to_json(Json& json, const ReferenceQueryResponse& response) {
  json = Json::object();
  json["contractVersion"] = 1;
  json["query"] = response.query;
  json["totalReferences"] = response.total_references;
  json["matchedReferences"] = response.matched_references;
  json["localBranchNames"] = response.local_branch_names;
  json["references"] = response.references;
  json["parsedTerms"] = response.parsed_terms;
  json["diagnostics"] = response.diagnostics;
}

}  // namespace quorvanta::references
