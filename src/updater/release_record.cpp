/*
 * Reads the canonical text of a release record strictly from top to bottom: the fixed first line,
 * then one `key=value` line for each entry of `kKeys`, then the end of the text. Values are first
 * collected as strings at the index of their key, and the version, size and digest are checked
 * once all the lines are in. Reordering `kKeys` therefore also changes which value lands in which
 * field.
 */
#include "updater/release_record.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include <fmt/format.h>

#include "updater/release_manifest.hpp"

namespace quorvanta::updater {
namespace {

constexpr std::string_view kFirstLine = "quorvanta release record 1";
constexpr std::array<std::string_view, 6> kKeys = {"version", "channel", "platform", "arch", "size", "sha256"};
constexpr std::size_t kDigestDigits = 64;

bool is_printable(std::string_view value) {
  return !value.empty() && std::ranges::all_of(value, [](char c) { return c >= 0x20 && c <= 0x7e; });
}

bool is_lowercase_hex(std::string_view value) {
  return std::ranges::all_of(value, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::expected<ReleaseRecord, std::string> parse_release_record(std::string_view text) {
  // If the text ends right after the first line, `substr` yields an empty view, which differs from
  // a line feed and is refused.
  if (!text.starts_with(kFirstLine) || text.substr(kFirstLine.size(), 1) != "\n") {
    return std::unexpected("it does not begin with \"" + std::string(kFirstLine) + "\"");
  }
  text.remove_prefix(kFirstLine.size() + 1);
  std::array<std::string, kKeys.size()> values;
  for (std::size_t index = 0; index < kKeys.size(); ++index) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) return std::unexpected(fmt::format("`{}` is missing", kKeys[index]));
    const auto line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || line.substr(0, equals) != kKeys[index]) {
      return std::unexpected(fmt::format("line {} is not `{}`", index + 2, kKeys[index]));
    }
    const auto value = line.substr(equals + 1);
    if (!is_printable(value)) return std::unexpected(fmt::format("`{}` is empty or not printable", kKeys[index]));
    values[index] = std::string(value);
  }
  if (!text.empty()) return std::unexpected(std::string("it goes on after `sha256`"));

  ReleaseRecord record{values[0], values[1], values[2], values[3], 0, values[5]};
  if (!parse_version(record.version)) return std::unexpected("`version` is not a version number: " + record.version);
  const std::string& size = values[4];
  const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), record.size);
  // from_chars stops at the first non-digit, so "12x" is caught by the end check; "012" is caught
  // by its first digit and a number above 64 bits by the error code. `front()` is valid because
  // empty values were refused above.
  if (error != std::errc{} || end != size.data() + size.size() || record.size == 0 || size.front() == '0') {
    return std::unexpected("`size` is not a positive whole number: " + size);
  }
  if (record.sha256.size() != kDigestDigits || !is_lowercase_hex(record.sha256)) {
    return std::unexpected("`sha256` is not 64 lowercase hexadecimal digits");
  }
  return record;
}

}  // namespace quorvanta::updater
