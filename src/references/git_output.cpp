/*
 * Runs Git and turns what it prints into text or a number. revision_count builds on git_output, so
 * a run that cannot be made, an unsuccessful exit and output that is no number all reach the
 * caller as a RepositoryError.
 */
#include "references/git_output.hpp"

#include <limits>

#include "git_command/git_command.hpp"
#include "support/decimal.hpp"
#include "support/utf8.hpp"

namespace quorvanta::references {
namespace {

// Decoding comes first so that trimming works on whole code points, not on stray bytes.
std::string decoded_trimmed(std::string_view bytes) {
  return std::string(support::utf8::trim(support::utf8::decode_lossy(bytes)));
}

std::string_view count_failure_reason(support::decimal::DecimalError error) {
  switch (error) {
    case support::decimal::DecimalError::Empty: return "cannot parse integer from empty string";
    case support::decimal::DecimalError::InvalidDigit: return "invalid digit found in string";
    case support::decimal::DecimalError::Overflow: return "number too large to fit in target type";
  }
  // Only a value outside the enumeration gets here. Without a default case, the compiler can warn
  // when a new enumerator is left out above.
  return "invalid digit found in string";
}

}  // namespace

std::expected<std::string, RepositoryError> git_output(const std::filesystem::path& repository,
                                                       const std::vector<std::string>& arguments) {
  auto output = git_command::output_with_env(repository, arguments, {});
  if (!output) return std::unexpected(std::move(output.error()));
  if (!output->status.success()) {
    return std::unexpected(RepositoryError::git_failed(decoded_trimmed(output->stderr_bytes)));
  }
  return decoded_trimmed(output->stdout_bytes);
}

std::expected<std::uint32_t, RepositoryError> revision_count(const std::filesystem::path& repository,
                                                             const std::vector<std::string>& options,
                                                             std::string_view revisions) {
  // Options {"--right-only"} and revisions "a...b" give: rev-list --right-only --count a...b --
  std::vector<std::string> arguments = {"rev-list"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.emplace_back("--count");
  arguments.emplace_back(revisions);
  // Revisions end here, so a file named like one cannot make them ambiguous.
  arguments.emplace_back("--");
  auto output = git_output(repository, arguments);
  if (!output) return std::unexpected(std::move(output.error()));
  // The output is already trimmed, so Git's line feed is not taken for a digit. 4294967295 is the
  // largest count accepted; 4294967296 is an error, not a wrapped 0.
  const auto count =
      support::decimal::parse_unsigned(*output, std::numeric_limits<std::uint32_t>::max());
  if (!count) {
    return std::unexpected(RepositoryError::git_failed(
        "invalid reference count: " + std::string(count_failure_reason(count.error()))));
  }
  // The limit given to the parser makes this narrowing lossless.
  return static_cast<std::uint32_t>(*count);
}

}  // namespace quorvanta::references
