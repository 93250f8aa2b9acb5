/*
 * Converts between bytes and base64 text by way of 24-bit groups: three bytes on one side, four
 * characters of six bits on the other. Encoding fills a short last group with zero bits and "=";
 * decoding works back through a reverse table built at compile time from the same alphabet.
 * Decoding refuses text that encoding could not have produced, so each byte string has one
 * accepted spelling.
 */
#include "support/base64.hpp"

#include <array>
#include <cstdint>

namespace quorvanta::support::base64 {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_values() {
  std::array<std::int8_t, 256> values{};
  // -1 marks a byte outside the alphabet; "=" is one, so padding anywhere but the end is refused
  // on lookup.
  values.fill(-1);
  for (std::size_t index = 0; index < kAlphabet.size(); ++index) {
    values[static_cast<unsigned char>(kAlphabet[index])] = static_cast<std::int8_t>(index);
  }
  return values;
}

constexpr auto kValues = make_values();

}  // namespace

std::string encode(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t index = 0;
  for (; index + 3 <= bytes.size(); index += 3) {
    const std::uint32_t group = (static_cast<unsigned char>(bytes[index]) << 16) |
                                (static_cast<unsigned char>(bytes[index + 1]) << 8) |
                                static_cast<unsigned char>(bytes[index + 2]);
    // Highest six bits first: "Man" is 0x4d616e, giving 19, 22, 5, 46, or "TWFu".
    for (int shift = 18; shift >= 0; shift -= 6) text += kAlphabet[(group >> shift) & 0x3f];
  }
  const std::size_t rest = bytes.size() - index;
  if (rest > 0) {
    // One byte left over needs two characters, two need three: "M" gives "TQ==", "Ma" gives
    // "TWE=".
    std::uint32_t group = static_cast<unsigned char>(bytes[index]) << 16;
    if (rest == 2) group |= static_cast<unsigned char>(bytes[index + 1]) << 8;
    text += kAlphabet[(group >> 18) & 0x3f];
    text += kAlphabet[(group >> 12) & 0x3f];
    text += rest == 2 ? kAlphabet[(group >> 6) & 0x3f] : '=';
    text += '=';
  }
  return text;
}

std::expected<std::string, std::string> decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::unexpected(std::string("its length is not a multiple of four"));
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t index = 0; index < text.size(); index += 4) {
    const bool last = index + 4 == text.size();
    std::uint32_t group = 0;
    for (std::size_t offset = 0; offset < 4; ++offset) {
      const char character = text[index + offset];
      const bool padded = last && offset >= 4 - padding;
      if (padded) {
        // Padding still shifts, so the real bits land where a full group has them.
        group <<= 6;
        continue;
      }
      const std::int8_t value = kValues[static_cast<unsigned char>(character)];
      if (value < 0) return std::unexpected(std::string("it holds a character outside base64"));
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    // "TWE=" passes, but "TWF=" leaves 0x40 in the low byte, a bit that no output byte would
    // carry.
    if (last && padding == 1 && (group & 0xff) != 0) {
      return std::unexpected(std::string("its last character carries stray bits"));
    }
    if (last && padding == 2 && (group & 0xffff) != 0) {
      return std::unexpected(std::string("its last character carries stray bits"));
    }
    bytes += static_cast<char>((group >> 16) & 0xff);
    if (!(last && padding == 2)) bytes += static_cast<char>((group >> 8) & 0xff);
    if (!(last && padding >= 1)) bytes += static_cast<char>(group & 0xff);
  }
  return bytes;
}

}  // namespace quorvanta::support::base64
