#pragma once
// The diagnostics line of a quick status check that gives up, so that the
// poll's full status has its reason in the log. A poll every few seconds
// meets the same reason again and again: a repository's reason is written
// when it differs from the last one written for it.

#include <filesystem>
#include <string_view>

namespace quorvanta::working_tree::status {

// Writes `status_quick_check outcome=full_status reason="<reason>"` unless
// that was the last reason written for `opened`.
void log_quick_check_give_up(const std::filesystem::path& opened, std::string_view reason);

// The quick check held for `opened`: its next give-up is written again.
void forget_quick_check_give_up(const std::filesystem::path& opened);

}  // namespace quorvanta::working_tree::status
