#include "terminal/utf8_stream.hpp"

#include "support/utf8.hpp"

namespace quorvanta::terminal {
namespace {

// How many bytes a character with this lead byte has; 0 for a byte that
// cannot start a character of several bytes.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `byte` may follow `lead` as the second byte of a character.
bool valid_second(unsigned char lead, unsigned char byte) {
  if (lead == 0xE0) return byte >= 0xA0 && byte <= 0xBF;
  if (lead == 0xED) return byte >= 0x80 && byte <= 0x9F;
  if (lead == 0xF0) return byte >= 0x90 && byte <= 0xBF;
  if (lead == 0xF4) return byte >= 0x80 && byte <= 0x8F;
  return byte >= 0x80 && byte <= 0xBF;
}

// Where the incomplete character at the end of `bytes` starts; the size when
// the bytes end on a character boundary or with invalid bytes.
std::size_t incomplete_start(std::string_view bytes) {
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto start = bytes.size() - back;
    const auto lead = static_cast<unsigned char>(bytes[start]);
    if (lead >= 0x80 && lead <= 0xBF) continue;  // a continuation byte: look further back
    const auto length = sequence_length(lead);
    if (length <= back) return bytes.size();
    for (std::size_t index = start + 1; index < bytes.size(); ++index) {
      const auto byte = static_cast<unsigned char>(bytes[index]);
      const bool fits = index == start + 1 ? valid_second(lead, byte) : (byte >= 0x80 && byte <= 0xBF);
      if (!fits) return bytes.size();
    }
    return start;
  }
  return bytes.size();
}

}  // namespace

std::string Utf8Stream::decode(std::string_view bytes) {
  std::string joined = std::move(held_);
  joined.append(bytes);
  const auto cut = incomplete_start(joined);
  held_.assign(joined, cut, std::string::npos);
  joined.resize(cut);
  return support::utf8::decode_lossy(joined);
}

std::string Utf8Stream::finish() {
  auto text = support::utf8::decode_lossy(held_);
  held_.clear();
  return text;
}

}  // namespace quorvanta::terminal
