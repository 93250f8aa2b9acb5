/*
 * Turns the service's JSON answer into a `ReleaseManifest` and supplies the version arithmetic
 * used to compare releases. Parsing stops at the first member that is wrong and returns a sentence
 * naming it. Members that may be absent are passed on as empty optionals; whether their absence
 * matters is decided later, by `verified_release_record` for the record and by
 * `Updater::download_and_install` for the package signature.
 */
#include "updater/release_manifest.hpp"

#include <algorithm>
#include <charconv>

#include "support/json.hpp"

namespace quorvanta::updater {
namespace {

constexpr std::size_t kMostVersionNumbers = 4;

std::expected<std::string, std::string> required_string(const Json& document, std::string_view key) {
  const auto found = document.find(std::string(key));
  if (found == document.end()) return std::unexpected("`" + std::string(key) + "` is missing");
  if (!found->is_string()) return std::unexpected("`" + std::string(key) + "` is not a string");
  return found->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> optional_string(const Json& document,
                                                                       std::string_view key) {
  const auto found = document.find(std::string(key));
  // An explicit null counts as absent, while a value of another type, such as a number, is an
  // error. `required_string` refuses null as well.
  if (found == document.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) return std::unexpected("`" + std::string(key) + "` is not a string");
  return found->get<std::string>();
}

}  // namespace

std::optional<std::vector<std::uint64_t>> parse_version(std::string_view text) {
  std::vector<std::uint64_t> numbers;
  for (;;) {
    const auto dot = text.find('.');
    const auto part = text.substr(0, dot);
    // Empty parts refuse "", "1..2" and "1.". Nine digits give at most 999999999, which fits
    // easily, so the conversion below cannot overflow and its result needs no check.
    if (part.empty() || part.size() > 9 ||
        !std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    std::uint64_t number = 0;
    std::from_chars(part.data(), part.data() + part.size(), number);
    numbers.push_back(number);
    if (numbers.size() > kMostVersionNumbers) return std::nullopt;
    if (dot == std::string_view::npos) return numbers;
    text.remove_prefix(dot + 1);
  }
}

bool is_newer(const std::vector<std::uint64_t>& candidate, const std::vector<std::uint64_t>& current) {
  const std::size_t length = std::max(candidate.size(), current.size());
  for (std::size_t index = 0; index < length; ++index) {
    // The shorter version is padded with zeros. Numbers are compared, not text: 1.10 is newer than
    // 1.9 because 10 > 9 at index 1, while 1.2 against 1.2.0 finds no difference and yields false.
    const std::uint64_t left = index < candidate.size() ? candidate[index] : 0;
    const std::uint64_t right = index < current.size() ? current[index] : 0;
    if (left != right) return left > right;
  }
  return false;
}

std::expected<ReleaseManifest, std::string> parse_release_manifest(std::string_view text) {
  auto document = support::json::parse_strict(text);
  if (!document) return std::unexpected("it is not JSON: " + document.error());
  if (!document->is_object()) return std::unexpected(std::string("it is not a JSON object"));

  ReleaseManifest manifest;
  auto version = required_string(*document, "version");
  if (!version) return std::unexpected(version.error());
  // Parsed here for its validity alone; the manifest keeps the text, which must later equal the
  // record's version character for character.
  if (!parse_version(*version)) return std::unexpected("`version` is not a version number: " + *version);
  manifest.version = std::move(*version);

  auto url = required_string(*document, "url");
  if (!url) return std::unexpected(url.error());
  if (!url->starts_with("https://")) return std::unexpected("`url` is not an https:// address: " + *url);
  manifest.package_url = std::move(*url);

  const auto size = document->find("size");
  if (size == document->end()) return std::unexpected(std::string("`size` is missing"));
  auto bytes = support::json::as_unsigned<std::uint64_t>(*size);
  // Zero is refused along with anything that does not convert to an unsigned 64-bit number.
  if (!bytes || *bytes == 0) return std::unexpected(std::string("`size` is not a positive whole number"));
  manifest.package_size = *bytes;

  auto notes = optional_string(*document, "notes");
  if (!notes) return std::unexpected(notes.error());
  manifest.notes = std::move(*notes);
  auto signature = optional_string(*document, "signature");
  if (!signature) return std::unexpected(signature.error());
  manifest.signature = std::move(*signature);
  auto record = optional_string(*document, "record");
  if (!record) return std::unexpected(record.error());
  manifest.record = std::move(*record);
  auto record_signature = optional_string(*document, "recordSignature");
  if (!record_signature) return std::unexpected(record_signature.error());
  manifest.record_signature = std::move(*record_signature);
  return manifest;
}

}  // namespace quorvanta::updater
