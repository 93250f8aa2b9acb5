#pragma once
// A release record's canonical text, as the update service writes and signs it.

#include <string>

#include "updater/release_record.hpp"

namespace quorvanta::updater {

inline std::string canonical_text(const ReleaseRecord& record) {
  return "quorvanta release record 1\nversion=" + record.version + "\nchannel=" + record.channel +
         "\nplatform=" + record.platform + "\narch=" + record.arch +
         "\nsize=" + std::to_string(record.size) + "\nsha256=" + record.sha256 + "\n";
}

}  // namespace quorvanta::updater
