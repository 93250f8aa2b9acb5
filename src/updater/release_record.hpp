#pragma once
// The release record: what the update service vouches for, with the same
// Ed25519 key as its packages, about the release `latest.json` announces.
// `latest.json` carries it as two members, "record" (the canonical text
// below, byte for byte) and "recordSignature" (base64 Ed25519 signature of
// that text). The text is seven lines, each ending in a line feed:
//
//   quorvanta release record 1
//   version=1.2.0
//   channel=stable
//   platform=linux
//   arch=x86_64
//   size=12345678
//   sha256=<64 lowercase hexadecimal digits of the package's SHA-256>
//
// Values are printable ASCII (no line feed); `size` is a decimal number
// without leading zeros. Any other text is not a record.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quorvanta::updater {

struct ReleaseRecord {
  std::string version;
  std::string channel;
  std::string platform;
  std::string arch;
  std::uint64_t size = 0;
  std::string sha256;
};

// Reads a record's canonical text; the error says what is wrong with it.
std::expected<ReleaseRecord, std::string> parse_release_record(std::string_view text);

}  // namespace quorvanta::updater
