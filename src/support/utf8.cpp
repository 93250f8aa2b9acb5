#include "support/utf8.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace quorvanta::support::utf8 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void append_code_point(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

DecodedCharacter decode_at(std::string_view text, std::size_t offset) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
  const std::size_t remaining = text.size() - offset;
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};

  // The lead byte fixes the length and the range of the second byte, which
  // rules out overlong forms, surrogates and values above U+10FFFF before
  // they are read. An invalid sequence is the lead with as many following
  // bytes as could still begin a character: one U+FFFD for each such
  // maximal prefix, and a byte that fits nothing is one U+FFFD on its own.
  std::size_t length = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return {kReplacement, 1, false};
  }
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= remaining) return {kReplacement, i, false};
    const unsigned char next = byte(i);
    const unsigned char low = i == 1 ? second_low : 0x80;
    const unsigned char high = i == 1 ? second_high : 0xBF;
    if (next < low || next > high) return {kReplacement, i, false};
    cp = (cp << 6) | (next & 0x3F);
  }
  return {cp, length, true};
}

std::string decode_lossy(std::string_view bytes) {
  if (is_valid(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t offset = 0; offset < bytes.size();) {
    const auto decoded = decode_at(bytes, offset);
    if (decoded.valid) {
      out.append(bytes.substr(offset, decoded.length));
    } else {
      append_code_point(out, kReplacement);
    }
    offset += decoded.length;
  }
  return out;
}

bool is_valid(std::string_view bytes) {
  for (std::size_t offset = 0; offset < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[offset]);
    if (c < 0x80) {
      ++offset;
      continue;
    }
    const auto decoded = decode_at(bytes, offset);
    if (!decoded.valid) return false;
    offset += decoded.length;
  }
  return true;
}

std::string_view truncate_at_boundary(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  // Step back over continuation bytes so the cut never splits a character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

bool is_whitespace(char32_t code_point) {
  return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_WHITE_SPACE);
}

bool contains_whitespace(std::string_view text) {
  for (std::size_t offset = 0; offset < text.size();) {
    const auto character = decode_at(text, offset);
    if (is_whitespace(character.code_point)) return true;
    offset += character.length;
  }
  return false;
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const auto decoded = decode_at(text, start);
    if (!decoded.valid || start + decoded.length != end || !is_whitespace(decoded.code_point)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto decoded = decode_at(text, begin);
    if (!decoded.valid || !is_whitespace(decoded.code_point)) break;
    begin += decoded.length;
  }
  return trim_end(text.substr(begin));
}

std::string to_lower(std::string_view text) {
  const auto valid = decode_lossy(text);
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(),
                                                               static_cast<int32_t>(valid.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

std::string path_text(const std::filesystem::path& path) { return decode_lossy(path.native()); }

std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t offset = 0;
  for (std::size_t taken = 0; taken < count && offset < text.size(); ++taken) {
    offset += decode_at(text, offset).length;
  }
  return std::string(text.substr(0, offset));
}

}  // namespace quorvanta::support::utf8
