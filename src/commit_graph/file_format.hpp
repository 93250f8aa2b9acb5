#pragma once

// What both readers of Git's commit-graph files need to know of the format:
// the header, the chunk table, the id fanout and the id list.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvanta::commit_graph::file_format {

constexpr std::size_t kIdSize = 20;  // SHA-1; other object formats are not read
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kChunkEntrySize = 12;
constexpr std::size_t kFanoutSize = 256 * 4;
constexpr std::uint32_t kSignature = 0x43475048;    // "CGPH"
constexpr std::uint32_t kFanoutChunk = 0x4f494446;  // "OIDF"
constexpr std::uint32_t kLookupChunk = 0x4f49444c;  // "OIDL"

using ObjectId = std::array<unsigned char, kIdSize>;

// A big-endian number of `size` bytes (at most eight).
inline std::uint64_t big_endian(const unsigned char* bytes, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t index = 0; index < size; ++index) value = value << 8 | bytes[index];
  return value;
}

inline std::uint32_t word(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(big_endian(bytes, 4));
}

// A full hexadecimal object id, in either case; anything else is no id.
inline std::optional<ObjectId> parse_hex_id(std::string_view text) {
  if (text.size() != kIdSize * 2) return std::nullopt;
  ObjectId id{};
  for (std::size_t index = 0; index < text.size(); ++index) {
    const char c = text[index];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    id[index / 2] = static_cast<unsigned char>(id[index / 2] << 4 | digit);
  }
  return id;
}

}  // namespace quorvanta::commit_graph::file_format
