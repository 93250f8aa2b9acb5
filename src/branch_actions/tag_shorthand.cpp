/*
 * Turns a tag name typed with a marker into the next version tag and reads conventional-commit
 * messages to size the step. `resolve_tag_shorthand` drives the rest: it splits the input into
 * prefix and suffix, finds the greatest fitting tag in the target's history, folds the messages
 * since that tag into one bump level and puts the new version between the same prefix and suffix.
 * The parsing functions work on plain text, apart from the functions that run Git. Nothing is
 * written to the repository.
 */
#include "branch_actions/tag_shorthand.hpp"

#include <fmt/format.h>

#include <array>

#include "git_command/git_command.hpp"
#include "repository/inspection.hpp"
#include "support/utf8.hpp"

namespace quorvanta::branch_actions {
namespace {

// "~next", "~+", and U+02DC SMALL TILDE followed by "+".
constexpr std::array<std::string_view, 3> kMarkers = {"~next", "~+", "\xcb\x9c+"};
// Must stay equal to the `%x1e` in the log format below. Messages span several lines, so a newline
// could not tell where one ends.
constexpr char kRecordSeparator = '\x1e';

}  // namespace

Json write_json(const TagShorthandResolution& resolution) {
  Json json = Json::object();
  json["contractVersion"] = repository::kContractVersion;
  json["input"] = resolution.input;
  json["resolved"] = resolution.resolved;
  json["changed"] = resolution.changed;
  return json;
}

// Marker order decides, not position: "a~+b~next" splits at "~next" into prefix "a~+b" and an
// empty suffix.
std::optional<TagShorthand> parse_tag_shorthand(std::string_view input) {
  for (const auto marker : kMarkers) {
    const auto at = input.find(marker);
    if (at == std::string_view::npos) continue;
    return TagShorthand{std::string(input.substr(0, at)), std::string(input.substr(at + marker.size()))};
  }
  return std::nullopt;
}

// With prefix "app/", "feat(app)!: x" is Major, "feat(app): x" Minor and "feat(lib)!: x" Patch,
// while "feat: x" without a scope counts for every prefix. A "BREAKING CHANGE:" anywhere in the
// message is Major before any scope is looked at.
BumpLevel message_bump(std::string_view message, std::string_view prefix) {
  if (message.find("BREAKING CHANGE:") != std::string_view::npos) return BumpLevel::Major;
  auto subject = message.substr(0, message.find('\n'));
  // A subject from a CRLF message still carries its carriage return here, because only '\n' was
  // cut off.
  if (subject.ends_with('\r')) subject.remove_suffix(1);
  const auto colon = subject.find(':');
  if (colon == std::string_view::npos) return BumpLevel::Patch;
  auto head = support::utf8::trim(subject.substr(0, colon));
  const bool breaking = head.ends_with('!');
  while (head.ends_with('!')) head.remove_suffix(1);

  auto type = head;
  std::optional<std::string_view> scope;
  if (const auto paren = head.find('('); paren != std::string_view::npos) {
    if (!head.ends_with(')') || head.size() - 1 <= paren) return BumpLevel::Patch;
    type = head.substr(0, paren);
    scope = head.substr(paren + 1, head.size() - paren - 2);
  }
  // Scopes narrow the level only for a prefix such as "app/", whose text before the final slash
  // must equal the scope. Other prefixes, and a lone "/", accept any scope.
  const bool in_scope = !prefix.ends_with('/') || prefix == "/" || !scope ||
                        *scope == prefix.substr(0, prefix.size() - 1);
  if (breaking && in_scope) return BumpLevel::Major;
  if (type == "feat" && in_scope) return BumpLevel::Minor;
  return BumpLevel::Patch;
}

std::optional<MatchingTag> greatest_matching_tag(std::string_view tag_list,
                                                 const TagShorthand& shape) {
  std::optional<MatchingTag> best;
  while (!tag_list.empty()) {
    const auto end = tag_list.find('\n');
    const auto name = support::utf8::trim(tag_list.substr(0, end));
    // Without the npos case `end + 1` would wrap to 0 on a last line with no newline, and the loop
    // would never finish.
    tag_list.remove_prefix(end == std::string_view::npos ? tag_list.size() : end + 1);
    auto version = tag_version(name, shape);
    if (!version) continue;
    if (!best || compare_precedence(*version, best->version) >= 0) {
      best = MatchingTag{std::string(name), std::move(*version)};
    }
  }
  return best;
}

// No fitting tag is a success holding an empty optional; the error is kept for a failed Git call.
Result<std::optional<MatchingTag>> latest_matching_tag(const std::filesystem::path& repository,
                                                       std::string_view commit,
                                                       const TagShorthand& shape) {
  auto tags = git_command::run_stdout(repository, {"tag", "--merged", std::string(commit)});
  if (!tags) return std::unexpected(tags.error());
  return greatest_matching_tag(*tags, shape);
}

// Without a tag the range is the commit alone, so its whole history is read. An empty range gives
// Patch, the lowest level.
Result<BumpLevel> conventional_bump_since(const std::filesystem::path& repository,
                                          const std::optional<std::string>& tag,
                                          std::string_view commit, std::string_view prefix) {
  // The tag by its full name: a tag read from Git never reads as an option.
  const auto range =
      tag ? fmt::format("refs/tags/{}..{}", *tag, commit) : std::string(commit);
  // Standard output only: the messages must keep their carriage returns.
  auto log = git_command::run_stdout(repository, {"log", "--no-show-signature", "--format=%B%x1e", range});
  if (!log) return std::unexpected(log.error());
  auto level = BumpLevel::Patch;
  std::string_view rest = *log;
  while (!rest.empty()) {
    const auto end = rest.find(kRecordSeparator);
    // Git puts a newline after each record, so later messages begin with one; untrimmed, their
    // subject would read as empty.
    const auto message = support::utf8::trim(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    // Relies on BumpLevel being declared in rising order. Nothing exceeds Major, so the loop can
    // stop there.
    level = std::max(level, message_bump(message, prefix));
    if (level == BumpLevel::Major) break;
  }
  return level;
}

Result<TagShorthandResolution> resolve_tag_shorthand(const std::filesystem::path& path,
                                                     std::string_view input,
                                                     std::string_view target) {
  auto summary = repository::open_repository(path);
  if (!summary) return std::unexpected(summary.error());
  const auto& repository = summary->path;
  auto commit = resolve_commit(repository, target);
  if (!commit) return std::unexpected(commit.error());
  const auto shape = parse_tag_shorthand(input);
  // Input without a marker comes back as typed with `changed` false, but only after the target has
  // resolved: a bad target fails either way.
  if (!shape) return TagShorthandResolution{std::string(input), std::string(input), false};

  auto matching = latest_matching_tag(repository, *commit, *shape);
  if (!matching) return std::unexpected(matching.error());
  const auto base_tag = *matching ? std::optional((*matching)->name) : std::nullopt;
  auto level = conventional_bump_since(repository, base_tag, *commit, shape->prefix);
  if (!level) return std::unexpected(level.error());
  // With no fitting tag the count starts at 0.0.0, so a first release becomes 0.0.1, 0.1.0 or
  // 1.0.0 by level. With rel-1.4.2 as base, "rel-~next" and one "feat:" commit give rel-1.5.0.
  const auto base = *matching ? (*matching)->version : Semver{};
  auto next = base.next(*level);
  if (!next) return std::unexpected(next.error());
  auto resolved = shape->prefix + next->format() + shape->suffix;
  // Prefix and suffix are the user's own text, so the name can be checked only once it is put
  // together.
  if (auto valid = validate_tag_name(repository, resolved); !valid) {
    return std::unexpected(valid.error());
  }
  // The base comes from the target's own history; a release made on a line
  // the target does not contain (a maintenance branch) may hold the name.
  auto taken = optional_ref_target(repository, "refs/tags/" + resolved);
  if (!taken) return std::unexpected(taken.error());
  if (*taken) {
    return std::unexpected(RepositoryError::refused(fmt::format("{} already exists", resolved)));
  }
  return TagShorthandResolution{std::string(input), std::move(resolved), true};
}

}  // namespace quorvanta::branch_actions
