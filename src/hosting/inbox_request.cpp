#include "hosting/inbox_request.hpp"

#include <unicode/uchar.h>

#include <algorithm>

#include "support/ascii.hpp"
#include "support/utf8.hpp"

namespace quorvanta::hosting {
namespace {

constexpr std::size_t kMaxCursorBytes = 2048;
constexpr std::size_t kMaxAuthorTerms = 10;

// 1 to `max_bytes` bytes, each an ASCII letter or digit or one of `extra`.
bool is_plain_name(std::string_view text, std::size_t max_bytes, std::string_view extra) {
  return text.size() <= max_bytes && support::ascii::is_name(text, extra);
}

bool is_control(char32_t code_point) {
  return code_point <= 0x1f || (code_point >= 0x7f && code_point <= 0x9f);
}

bool cursor_is_acceptable(std::string_view cursor) {
  if (cursor.size() > kMaxCursorBytes) return false;
  for (std::size_t offset = 0; offset < cursor.size();) {
    const auto character = support::utf8::decode_at(cursor, offset);
    if (is_control(character.code_point)) return false;
    offset += character.length;
  }
  return true;
}

// A letter or digit in the Unicode sense, or "-", "." or "_".
bool is_search_character(char32_t code_point) {
  if (code_point == '-' || code_point == '.' || code_point == '_') return true;
  const auto character = static_cast<UChar32>(code_point);
  if (u_hasBinaryProperty(character, UCHAR_ALPHABETIC)) return true;
  const auto category = u_charType(character);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
         category == U_OTHER_NUMBER;
}

bool is_search_word(std::string_view word) {
  if (word.empty() || word.size() > 128) return false;
  for (std::size_t offset = 0; offset < word.size();) {
    const auto character = support::utf8::decode_at(word, offset);
    if (!character.valid || !is_search_character(character.code_point)) return false;
    offset += character.length;
  }
  return true;
}

std::optional<std::string_view> author_login(std::string_view term) {
  for (const std::string_view prefix : {"author:", "-author:"}) {
    if (term.starts_with(prefix)) return term.substr(prefix.size());
  }
  return std::nullopt;
}

}  // namespace

std::expected<void, std::string> validate_author_terms(const std::vector<std::string>& terms) {
  if (terms.size() > kMaxAuthorTerms) {
    return std::unexpected(std::string("Too many GitHub author filters."));
  }
  for (const auto& term : terms) {
    const auto login = author_login(term);
    if (!login || !is_plain_name(*login, 39, "-")) {
      return std::unexpected(std::string("Unsupported GitHub author filter."));
    }
  }
  return {};
}

std::string search_author_term(std::string_view term) {
  if (support::ascii::equals_ignoring_case(term, "author:me")) return "author:@me";
  if (support::ascii::equals_ignoring_case(term, "-author:me")) return "-author:@me";
  return std::string(term);
}

std::expected<void, std::string> check_inbox_request(const InboxRequest& request) {
  if (request.after && !cursor_is_acceptable(*request.after)) {
    return std::unexpected(std::string("Unsupported GitHub pagination cursor."));
  }
  // No account's login begins with "-".
  if (request.organization &&
      (!is_plain_name(*request.organization, 100, "-") || request.organization->starts_with('-'))) {
    return std::unexpected(std::string("Unsupported GitHub organization."));
  }
  if (request.search && !is_search_word(*request.search)) {
    return std::unexpected(std::string("Unsupported GitHub pull request search term."));
  }
  if (auto authors = validate_author_terms(request.authors); !authors) return authors;
  if (request.repository && (!is_plain_name(*request.repository, 100, "-._") ||
                             *request.repository == "." || *request.repository == "..")) {
    return std::unexpected(std::string("Unsupported GitHub repository name."));
  }
  if (request.repository && !request.organization) {
    return std::unexpected(std::string("Repository pull requests need an organization."));
  }
  return {};
}

}  // namespace quorvanta::hosting
