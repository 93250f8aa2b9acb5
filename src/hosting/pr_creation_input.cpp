#include "hosting/pr_creation_input.hpp"

#include <fmt/format.h>

#include "hosting/text_checks.hpp"
#include "support/utf8.hpp"

namespace quorvanta::hosting {
namespace {

constexpr std::size_t kBranchNameLimit = 255;
constexpr std::size_t kTitleLimit = 256;
constexpr std::size_t kBodyLimit = 65'535;

bool valid_branch(std::string_view name) {
  return name.size() <= kBranchNameLimit && is_branch_or_tag_name(name) && !has_control_character(name);
}

bool valid_title(std::string_view title) {
  return !support::utf8::trim(title).empty() && character_count(title) <= kTitleLimit &&
         !has_control_character(title);
}

bool is_unreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::expected<void, std::string> validate_pr_creation(const PullRequestCreationInput& input) {
  const auto failure = [](std::string_view message) {
    return std::unexpected(std::string(message));
  };
  if (!valid_branch(input.head) || !valid_branch(input.base)) {
    return failure("Choose valid source and target branches in this repository.");
  }
  if (input.head == input.base) return failure("Source and target branches must differ.");
  if (!valid_title(input.title)) {
    return failure("Enter a pull request title of up to 256 characters.");
  }
  if (input.body.size() > kBodyLimit) return failure("The pull request description is too large.");
  return {};
}

std::string encode_pr_query(std::string_view text) {
  std::string encoded;
  for (const char c : text) {
    if (is_unreserved(c)) {
      encoded += c;
    } else {
      encoded += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
  }
  return encoded;
}

}  // namespace quorvanta::hosting
