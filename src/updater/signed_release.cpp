/*
 * Accepts a manifest's release record in three steps that depend on their order: the signature
 * over the record's text, the parsing of that text, and the comparison of its fields with the
 * manifest and the installation. The digest is not compared here, as the manifest has none; the
 * returned record carries it to the updater, which checks the downloaded package against it.
 */
#include "updater/signed_release.hpp"

#include <span>

#include <fmt/format.h>

#include "updater/package_signature.hpp"

namespace quorvanta::updater {
namespace {

std::expected<void, std::string> agree(std::string_view field, std::string_view recorded, std::string_view wanted,
                                       std::string_view whose) {
  if (recorded == wanted) return {};
  return std::unexpected(fmt::format("its {} \"{}\" differs from {} \"{}\"", field, recorded, whose, wanted));
}

}  // namespace

std::expected<ReleaseRecord, std::string> verified_release_record(const ReleaseManifest& manifest,
                                                                  const RecordExpectations& expected,
                                                                  std::string_view public_key) {
  if (!manifest.record || !manifest.record_signature) return std::unexpected(std::string("it is missing"));
  const std::string& text = *manifest.record;
  const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  // The signature covers the text exactly as received, so it is checked on those bytes before
  // parsing.
  if (auto verified = verify_signature(bytes, *manifest.record_signature, public_key); !verified) {
    return std::unexpected(verified.error());
  }
  auto record = parse_release_record(text);
  if (!record) return std::unexpected(record.error());

  const std::string announced_size = std::to_string(manifest.package_size);
  // All five comparisons are made before the loop starts, and the first disagreement in this order
  // is reported. Sizes are compared as decimal text, which is equal exactly when the numbers are.
  // Versions are compared as text too, so "1.2" and "1.2.0" disagree here.
  for (auto agreed : {agree("version", record->version, manifest.version, "the announced"),
                      agree("size", std::to_string(record->size), announced_size, "the announced"),
                      agree("channel", record->channel, expected.channel, "this installation's"),
                      agree("platform", record->platform, expected.platform, "this installation's"),
                      agree("arch", record->arch, expected.arch, "this installation's")}) {
    if (!agreed) return std::unexpected(agreed.error());
  }
  return record;
}

}  // namespace quorvanta::updater
