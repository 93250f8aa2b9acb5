#pragma once
// The layout and check of a commit message written in the commit composer or
// when rewording a commit, and the rewording itself: HEAD's message is
// amended; a commit below HEAD is rebuilt with the new message and the later
// commits, merges included, are replayed onto it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "history_actions/records.hpp"
#include "repository/repository_error.hpp"
#include "support/json.hpp"

namespace quorvanta::working_tree::message {

template <typename T>
using Result = std::expected<T, repository::RepositoryError>;

// The trimmed title and a line feed, or, when the description has text, the
// title, a blank line, the description without trailing white space and a
// line feed. Refuses an empty title and any NUL character.
Result<std::string> format_commit_message(std::string_view title, std::string_view description);

struct CommitMessageEditPlan {
  std::string commit;
  std::string head;
  std::string subject;
  std::string body;
  std::vector<std::string> remote_refs;  // remote-tracking branches that contain the commit
};

Json to_json(const CommitMessageEditPlan& plan);

// The same record as a history action's answer: the reopened repository, the
// new HEAD and Git's output.
using CommitMessageEditResult = history_actions::HistoryActionResult;

Result<CommitMessageEditPlan> plan_commit_message_edit(const std::string& path,
                                                       std::string_view commit);
Result<CommitMessageEditResult> edit_commit_message(const std::string& path,
                                                    std::string_view commit,
                                                    std::string_view expected_head,
                                                    std::string_view title,
                                                    std::string_view description);

}  // namespace quorvanta::working_tree::message
