#pragma once
// What a status answer depends on, in one text: the stat data of the files
// the repository summary is read from (HEAD, the index, the references, the
// configuration), the summary and entries themselves, and the stat data of
// each listed path in the working tree. A poll that finds the same text has
// nothing new to show: not in the lists, not in a shown diff, not in the
// history or the references.

#include <filesystem>
#include <string>

#include "working_tree/status_entry.hpp"

namespace quorvanta::working_tree::status {

// `opened` is the path the repository was opened with.
std::string status_fingerprint(const std::filesystem::path& opened, const WorkingTreeStatusPayload& payload);

}  // namespace quorvanta::working_tree::status
