#pragma once
// Holding `latest.json` to its signed release record: the version offered,
// the package's size and its digest are believed only as the record states
// them, so an old signed package cannot be announced as a new release.

#include <expected>
#include <string>
#include <string_view>

#include "updater/release_manifest.hpp"
#include "updater/release_record.hpp"

namespace quorvanta::updater {

// What this installation asks for, which the record must name.
struct RecordExpectations {
  std::string_view channel;
  std::string_view platform;
  std::string_view arch;
};

// The manifest's record once its signature holds under `public_key` and each
// field agrees with the manifest and the expectations. The error completes
// "the update service's release record is refused: ".
std::expected<ReleaseRecord, std::string> verified_release_record(const ReleaseManifest& manifest,
                                                                  const RecordExpectations& expected,
                                                                  std::string_view public_key);

}  // namespace quorvanta::updater
