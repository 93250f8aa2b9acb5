/*
 * Quotes text with the JSON serializer, testing for UTF-8 first because its dump throws on invalid
 * bytes.
 */
#include "hosting/graphql_literal.hpp"

#include "support/json.hpp"
#include "support/utf8.hpp"

namespace quorvanta::hosting {

std::optional<std::string> graphql_string_literal(std::string_view text) {
  if (!support::utf8::is_valid(text)) return std::nullopt;
  return Json(std::string(text)).dump(-1, ' ', /*ensure_ascii=*/false);
}

}  // namespace quorvanta::hosting
