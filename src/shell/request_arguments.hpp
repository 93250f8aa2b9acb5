#pragma once
// Decoding the arguments of "shell:" requests with the command frame's texts.

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "commands/argument_decoding.hpp"
#include "support/json.hpp"

namespace quorvanta::shell {

template <typename T>
std::expected<T, std::string> argument(std::string_view request, const Json& arguments,
                                       std::string_view key) {
  auto value = commands::arguments::decode_key<T>(arguments, key);
  if (!value) return std::unexpected(commands::detail::rejection_text(request, key, value.error()));
  return std::move(*value);
}

}  // namespace quorvanta::shell
