#pragma once
// The undo journal: per repository, in memory only, an undo stack and a redo
// stack. One process-wide map behind one mutex; the lock is held only to push,
// pop or put back an entry (and, after a successful undo or redo, while the
// repository is inspected again), never while Git runs.

#include <filesystem>
#include <string>
#include <unordered_map>

#include "support/poisonable_mutex.hpp"
#include "undo_actions/records.hpp"

namespace quorvanta::undo_actions {

using StacksByRepository = std::unordered_map<std::string, UndoStacks>;
using Journal = support::PoisonableMutex<StacksByRepository>;

// The process-wide journal, created empty on first use. A mutex left poisoned
// by a failed holder is used as it stands.
Journal& stacks();

// The canonical absolute form of the path (links and relative parts resolved),
// or the path unchanged when it cannot be resolved; as text with invalid UTF-8
// replaced. Two paths to one directory share one pair of stacks.
std::string repository_key(const std::filesystem::path& repository);

// Appends the entry to the repository's undo stack and empties its redo stack.
void push_entry(const std::filesystem::path& repository, UndoEntry entry);

}  // namespace quorvanta::undo_actions
