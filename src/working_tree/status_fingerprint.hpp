#pragma once
// What a status answer depends on, in one text: the stat data of the files
// the repository summary is read from (HEAD, the index, the references, the
// configuration), the summary and entries themselves, and the stat data of
// each listed path in the working tree. A poll that finds the same text has
// nothing new to show: not in the lists, not in a shown diff, not in the
// history or the references.

#include <filesystem>
#include <expected>
#include <string>

#include "working_tree/status_entry.hpp"

namespace quorvanta::working_tree::status {

// What can be read without running a status (what still_holds below
// compares) as it is now, or why it cannot be read so. A status answer's
// fingerprint takes the one read before the status ran: a change made while
// the status runs then differs from it at the next poll, which reads again,
// instead of being taken into a fingerprint whose answer never saw it.
using QuickStamp = std::expected<std::string, std::string>;
QuickStamp quick_stamp_now(const std::filesystem::path& opened);

// "<quick>:<full>": `full` over the answer as described above; `quick` is
// `quick_before` (quick_stamp_now read before the status ran), or "-" when
// the answer lists untracked paths (whose content only a status sees
// change) or that could not be read. `opened` is the path the repository
// was opened with.
std::string status_fingerprint(const std::filesystem::path& opened, const WorkingTreeStatusPayload& payload,
                               const QuickStamp& quick_before);

// Whether `known` (a status_fingerprint) still holds, told without running a
// status: the summary's files, the stat data of every path in the index, of
// every directory holding one and of every folder below those that holds
// none and is not ignored are as they were. False when it cannot tell.
bool still_holds(const std::filesystem::path& opened, const std::string& known);

}  // namespace quorvanta::working_tree::status
