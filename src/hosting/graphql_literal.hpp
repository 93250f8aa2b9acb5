#pragma once
// Every value written into a GraphQL document goes through here, so that no
// outside text can end a string early and change the query.

#include <optional>
#include <string>
#include <string_view>

namespace quorvanta::hosting {

// The text as a quoted JSON string literal, which GraphQL reads as the same
// string: quotes, backslashes and control characters escaped, every other
// character as it stands. Nothing when the text is not valid UTF-8.
std::optional<std::string> graphql_string_literal(std::string_view text);

}  // namespace quorvanta::hosting
