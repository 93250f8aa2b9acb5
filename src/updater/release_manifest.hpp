#pragma once
// The service's `latest.json`: the newest release for the asking platform.
//
//   {"version": "1.2.0", "notes": "…", "url": "https://…/quorvanta-1.2.0.tar.gz",
//    "size": 12345678, "signature": "<base64 Ed25519 signature of the package>",
//    "record": "<the release record's text>", "recordSignature": "<base64 Ed25519 signature of it>"}
//
// `notes` and `signature` may be absent; a package without a signature is
// announced but never installed. The record (release_record.hpp) is what
// makes the version and the package's size and digest trustworthy: without
// it the answer is refused.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvanta::updater {

struct ReleaseManifest {
  std::string version;
  std::optional<std::string> notes;
  std::string package_url;
  std::uint64_t package_size = 0;
  std::optional<std::string> signature;
  std::optional<std::string> record;
  std::optional<std::string> record_signature;
};

// The error says what is wrong with the document.
std::expected<ReleaseManifest, std::string> parse_release_manifest(std::string_view text);

// A version is one to four dot-separated decimal numbers ("1.2", "1.1.13").
std::optional<std::vector<std::uint64_t>> parse_version(std::string_view text);

// True when `candidate` is a later version than `current`; missing trailing
// numbers count as zero (1.2 and 1.2.0 are the same version).
bool is_newer(const std::vector<std::uint64_t>& candidate, const std::vector<std::uint64_t>& current);

}  // namespace quorvanta::updater
