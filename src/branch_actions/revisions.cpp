// The reference and commit questions: targets, commits, ancestry and counts.

#include <fmt/format.h>

#include "branch_actions/checks.hpp"
#include "git_command/git_command.hpp"
#include "support/decimal.hpp"
#include "support/revision_text.hpp"
#include "support/utf8.hpp"

namespace quorvanta::branch_actions {
namespace {

// A revision that Git would read as an option is refused before Git runs.
Result<void> refuse_option_like(std::string_view revision) {
  // Names such as `--all` would change what the command does instead of naming a commit.
  if (auto refusal = support::revision_text::option_like_revision(revision)) {
    return std::unexpected(RepositoryError::refused(std::move(*refusal)));
  }
  return {};
}

// Drops the newline Git prints after an id; bytes that are not UTF-8 are replaced instead of
// failing.
std::string trimmed_text(std::string_view bytes) {
  return std::string(support::utf8::trim(support::utf8::decode_lossy(bytes)));
}

}  // namespace

// Answers on two levels: an error when the name is refused or Git could not be run, and an empty
// optional when Git ran but did not resolve the name. Callers have to test both.
Result<std::optional<std::string>> optional_ref_target(const std::filesystem::path& repository,
                                                       std::string_view name) {
  if (auto refused = refuse_option_like(name); !refused) return std::unexpected(refused.error());
  auto output =
      git_command::output_with_env(repository, {"rev-parse", "--verify", std::string(name)}, {});
  if (!output) return std::unexpected(std::move(output.error()));
  if (!output->status.success()) return std::optional<std::string>{};
  return std::optional<std::string>(trimmed_text(output->stdout_bytes));
}

// Used where the revision has to be a commit. The `^{commit}` suffix makes Git follow an annotated
// tag to the commit it points to and reject a name that leads to a tree or blob.
Result<std::string> resolve_commit(const std::filesystem::path& repository,
                                   std::string_view revision) {
  if (auto refused = refuse_option_like(revision); !refused) {
    return std::unexpected(refused.error());
  }
  auto output = git_command::run_stdout(
      repository, {"rev-parse", "--verify", fmt::format("{}^{{commit}}", revision)});
  if (!output) return std::unexpected(std::move(output.error()));
  return std::string(support::utf8::trim(*output));
}

Result<bool> is_ancestor(const std::filesystem::path& repository, std::string_view ancestor,
                         std::string_view descendant) {
  for (const auto revision : {ancestor, descendant}) {
    if (auto refused = refuse_option_like(revision); !refused) {
      return std::unexpected(refused.error());
    }
  }
  // The answer is in the exit code, so the run's status is looked at here: 0 is yes, 1 is no, and
  // anything else is a failure that must not read as "not merged". A commit counts as its own
  // ancestor.
  auto output = git_command::output_with_env(
      repository,
      {"merge-base", "--is-ancestor", std::string(ancestor), std::string(descendant)}, {});
  if (!output) return std::unexpected(std::move(output.error()));
  if (output->status.code == 0) return true;
  if (output->status.code == 1) return false;
  return std::unexpected(
      RepositoryError::git_failed("Git could not compare the selected branches"));
}

// `range` may also be a single commit id, as plan_branch_deletion passes it; then everything
// reachable from that commit is counted, itself included.
Result<std::uint64_t> revision_count(const std::filesystem::path& repository,
                                     std::string_view range) {
  if (auto refused = refuse_option_like(range); !refused) return std::unexpected(refused.error());
  auto output = git_command::run_stdout(repository, {"rev-list", "--count", std::string(range)});
  if (!output) return std::unexpected(std::move(output.error()));
  return parse_revision_count(support::utf8::trim(*output));
}

Result<SideCounts> counts_either_side(const std::filesystem::path& repository,
                                      const std::string& left, const std::string& right) {
  // Both sides are joined into one `left...right` argument, so each has to be a plain object id; a
  // branch name is refused here and must be resolved first.
  for (const auto& id : {left, right}) {
    if (!support::revision_text::is_object_id(id)) {
      return std::unexpected(RepositoryError::refused("unexpected commit id " + id));
    }
  }
  auto output = git_command::run_stdout(
      repository, {"rev-list", "--left-right", "--count", fmt::format("{}...{}", left, right)});
  if (!output) return std::unexpected(std::move(output.error()));
  const std::string_view text = support::utf8::trim(*output);
  // Git prints both counts on one line with a tab between them: `3\t2` is cut into `3` and `2` and
  // gives only_left 3 and only_right 2. Without a tab the right side is parsed as empty text, so
  // the output is reported as an error and not taken as zero.
  const auto tab = text.find('\t');
  auto only_left = parse_revision_count(text.substr(0, tab));
  if (!only_left) return std::unexpected(only_left.error());
  auto only_right =
      parse_revision_count(tab == std::string_view::npos ? std::string_view() : text.substr(tab + 1));
  if (!only_right) return std::unexpected(only_right.error());
  return SideCounts{*only_left, *only_right};
}

// Expects text already trimmed, as both callers here pass it. The switch turns the parser's error
// into words; a new DecimalError value needs a case here, or the message ends without a reason.
Result<std::uint64_t> parse_revision_count(std::string_view text) {
  using support::decimal::DecimalError;
  auto number = support::decimal::parse_unsigned(text);
  if (number) return *number;
  std::string_view reason;
  switch (number.error()) {
    case DecimalError::Empty: reason = "cannot parse integer from empty string"; break;
    case DecimalError::InvalidDigit: reason = "invalid digit found in string"; break;
    case DecimalError::Overflow: reason = "number too large to fit in target type"; break;
  }
  return std::unexpected(
      RepositoryError::git_failed(fmt::format("invalid revision count: {}", reason)));
}

}  // namespace quorvanta::branch_actions
