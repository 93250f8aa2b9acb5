/*
 * Holds the process-wide undo and redo stacks and adds new entries to them, keyed by the text of
 * the resolved repository path.
 */
#include "undo_actions/journal.hpp"

#include <system_error>
#include <utility>

#include "support/utf8.hpp"

namespace quorvanta::undo_actions {

Journal& stacks() {
  static Journal journal;
  return journal;
}

std::string repository_key(const std::filesystem::path& repository) {
  std::error_code error;
  auto canonical = std::filesystem::canonical(repository, error);
  return support::utf8::path_text(error ? repository : canonical);
}

void push_entry(const std::filesystem::path& repository, UndoEntry entry) {
  // Formed before the lock is taken, so the file system lookup does not keep others waiting.
  const auto key = repository_key(repository);
  auto journal = stacks().lock();
  auto& repository_stacks = (*journal)[key];
  repository_stacks.undo.push_back(std::move(entry));
  repository_stacks.redo.clear();
}

}  // namespace quorvanta::undo_actions
