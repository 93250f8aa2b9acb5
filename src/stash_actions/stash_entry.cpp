/*
 * Turns a line of Git's stash listing into an entry, and an entry into a JSON object. Parsing
 * first cuts the line at its separators, then reads the time, and gives a Git failure if either
 * step fails. The base carried past rebases is not in the line, so the parser leaves it unset.
 */
#include "stash_actions/stash_entry.hpp"

#include <array>

#include "stash_actions/messages.hpp"
#include "support/decimal.hpp"

namespace quorvanta::stash_actions {
namespace {

// A missing commit becomes null, so both base keys are present in every object.
Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

}  // namespace

void to_json(Json& json, const StashEntry& entry) {
  json = Json::object();
  json["reference"] = entry.reference;
  json["commit"] = entry.commit;
  json["baseCommit"] = optional_text(entry.base_commit);
  json["graphBaseCommit"] = optional_text(entry.graph_base_commit);
  json["message"] = entry.message;
  json["createdAt"] = entry.created_at;
}

std::expected<std::uint64_t, std::string> parse_timestamp(std::string_view text) {
  using support::decimal::DecimalError;
  auto value = support::decimal::parse_unsigned(text);
  if (value) return *value;
  switch (value.error()) {
    case DecimalError::Empty:
      return std::unexpected("cannot parse integer from empty string");
    case DecimalError::Overflow:
      return std::unexpected("number too large to fit in target type");
    case DecimalError::InvalidDigit:
      break;
  }
  return std::unexpected("invalid digit found in string");
}

std::expected<StashEntry, RepositoryError> parse_stash_entry(std::string_view line) {
  std::array<std::string_view, 5> fields;
  // Cuts at the first four separators only; a line with fewer is refused rather than read with
  // fields missing.
  for (std::size_t index = 0; index + 1 < fields.size(); ++index) {
    const auto end = line.find(kFieldSeparator);
    if (end == std::string_view::npos) {
      return std::unexpected(
          RepositoryError::git_failed(std::string(messages::kUnexpectedListOutput)));
    }
    fields[index] = line.substr(0, end);
    line.remove_prefix(end + 1);
  }
  fields[4] = line;

  const auto created_at = parse_timestamp(fields[3]);
  if (!created_at) {
    return std::unexpected(
        RepositoryError::git_failed(std::string(messages::kInvalidTimestamp) + created_at.error()));
  }
  StashEntry entry{std::string(fields[0]), std::string(fields[1]), std::nullopt,
                   std::nullopt,           std::string(fields[4]), *created_at};
  // Git parts the parents with spaces: "a1 b2" gives "a1", a single parent is taken whole, and a
  // blank field leaves the base unset.
  auto parents = fields[2];
  const auto first = parents.find_first_not_of(" \t");
  if (first != std::string_view::npos) {
    parents.remove_prefix(first);
    entry.base_commit = std::string(parents.substr(0, parents.find_first_of(" \t")));
  }
  return entry;
}

}  // namespace quorvanta::stash_actions
