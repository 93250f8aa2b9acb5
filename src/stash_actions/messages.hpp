#pragma once
// The texts of the stash refusals and of the stash answers Git gave that this
// code cannot use. A refusal travels as the Refused case of RepositoryError,
// read as the text alone; the rest as Git's failure, read after "Git failed: ".

#include <string_view>

namespace quorvanta::stash_actions::messages {

inline constexpr std::string_view kBareRepository = "bare repositories do not have stashes";
inline constexpr std::string_view kOperationInProgress =
    "finish or abort the current Git operation before changing stashes";
inline constexpr std::string_view kUnexpectedListOutput = "unexpected Git stash list output";
inline constexpr std::string_view kInvalidTimestamp = "invalid stash timestamp: ";
inline constexpr std::string_view kInvalidReference = "invalid stash reference";
inline constexpr std::string_view kListChanged = "stash list changed; review the action again";
inline constexpr std::string_view kEmptyMessage = "stash message cannot be empty";
inline constexpr std::string_view kNothingToStash = "working tree has no changes to stash";
inline constexpr std::string_view kNothingStaged = "there are no staged changes to stash";
inline constexpr std::string_view kNothingUnstaged = "there are no unstaged changes to stash";
inline constexpr std::string_view kNoStashCreated = "Git did not create a stash";
inline constexpr std::string_view kStagedStashUndone =
    "Git could not take the staged changes apart from the unstaged ones in the same lines; "
    "the stash it had saved was dropped, and the staged and unstaged changes are as they were.";
inline constexpr std::string_view kFileNotInStash = "selected file is not present in the stash";

}  // namespace quorvanta::stash_actions::messages
