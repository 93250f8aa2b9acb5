#pragma once
// The records of the undo journal: what a path looked like on each side, the
// change that brings it back, and the operations an entry runs to undo or redo
// an action. Every record owns complete copies of what it needs, file contents
// included, so an entry can run long after the action that recorded it.

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quorvanta::undo_actions {

// One side of one path: the file or blob bytes and the six-character Git mode
// ("100644", "100755", "120000" for a symbolic link whose contents are its
// target, "160000" for a gitlink in the index).
struct BlobSnapshot {
  std::string contents;
  std::string mode;
  friend bool operator==(const BlobSnapshot&, const BlobSnapshot&) = default;
};

// A side that was captured: `blob` is absent when the path did not exist there
// (no working-tree file, no stage-0 index entry).
struct CapturedBlob {
  std::optional<BlobSnapshot> blob;
  friend bool operator==(const CapturedBlob&, const CapturedBlob&) = default;
};

// The state of one path before an action. A side left empty was not captured
// and is never compared or restored.
struct FileSnapshot {
  std::string path;
  std::optional<CapturedBlob> worktree;
  std::optional<CapturedBlob> index;
  friend bool operator==(const FileSnapshot&, const FileSnapshot&) = default;
};

// A change of one side: the state it must have first (absent: the path must
// not exist there) and the state to give it (absent: remove the path).
struct BlobChange {
  std::optional<BlobSnapshot> from;
  std::optional<BlobSnapshot> to;

  [[nodiscard]] BlobChange inverted() const { return {to, from}; }
  friend bool operator==(const BlobChange&, const BlobChange&) = default;
};

// The change of one path; at least one side is present.
struct FileChange {
  std::string path;
  std::optional<BlobChange> worktree;
  std::optional<BlobChange> index;

  [[nodiscard]] FileChange inverted() const;
  friend bool operator==(const FileChange&, const FileChange&) = default;
};

// One reference of a multi-reference move.
struct RefMoveChange {
  std::string reference;  // full reference name
  std::string from;       // the object id it must have before the move
  std::string to;         // the object id after the move
  friend bool operator==(const RefMoveChange&, const RefMoveChange&) = default;
};

// What the repository had checked out before a branch was created.
struct CheckoutTarget {
  struct Branch {
    std::string name;  // short branch name
    friend bool operator==(const Branch&, const Branch&) = default;
  };
  struct Detached {
    std::string commit;
    friend bool operator==(const Detached&, const Detached&) = default;
  };
  std::variant<Branch, Detached> value;
  friend bool operator==(const CheckoutTarget&, const CheckoutTarget&) = default;
};

// A change of the stash list kept with a stash operation. `Store` makes sure an
// entry with the commit is listed (storing it again with its message when it is
// missing); `Drop` removes the entry with the commit.
struct StashListChange {
  enum class Kind { Store, Drop };
  Kind kind = Kind::Store;
  std::string commit;
  std::string message;
  friend bool operator==(const StashListChange&, const StashListChange&) = default;
};

// What running one side of a journal entry does.
struct UndoOperation {
  struct FileChanges {
    std::vector<FileChange> changes;
    friend bool operator==(const FileChanges&, const FileChanges&) = default;
  };
  // `switch_back_to` (branches only): what HEAD stood on before the branch
  // was created, where a deletion first takes HEAD when it stands on the
  // branch. Without it such a deletion is refused: it would leave HEAD on a
  // branch that no longer exists. A creation keeps it for its inverse.
  // `check_out`: the deletion this creation gives back took HEAD off the
  // branch, so the creation puts HEAD back on it, once HEAD is still where
  // that deletion left it (`switch_back_to`).
  struct RefCreate {
    std::string reference;
    std::string target;
    std::optional<CheckoutTarget> switch_back_to = std::nullopt;
    bool check_out = false;
    friend bool operator==(const RefCreate&, const RefCreate&) = default;
  };
  struct RefDelete {
    std::string reference;
    std::string target;  // the object id the reference must still have
    std::optional<CheckoutTarget> switch_back_to = std::nullopt;
    friend bool operator==(const RefDelete&, const RefDelete&) = default;
  };
  struct RefMove {
    std::string reference;
    std::string expected;      // the object id the reference must have now
    std::string target;        // the object id to move it to
    bool checked_out = false;  // the reference is the checked-out branch
    friend bool operator==(const RefMove&, const RefMove&) = default;
  };
  struct RefMoves {
    std::vector<RefMoveChange> changes;
    std::optional<std::string> checked_out_reference;
    friend bool operator==(const RefMoves&, const RefMoves&) = default;
  };
  struct BranchCreate {
    CheckoutTarget previous_head;
    std::string branch;   // short branch name
    std::string target;   // the object id the branch was created at
    bool remove = false;  // running the operation removes the branch
    // Creating (not removing): also check the branch out, once HEAD is still
    // on `previous_head`. Set when the removal this gives back took HEAD off
    // the branch; a removal that found HEAD elsewhere is given back by the
    // branch alone.
    bool check_out = true;
    friend bool operator==(const BranchCreate&, const BranchCreate&) = default;
  };
  struct Barrier {
    std::string message;
    friend bool operator==(const Barrier&, const Barrier&) = default;
  };
  struct Stash {
    std::optional<StashListChange> stash;
    std::vector<FileChange> changes;
    friend bool operator==(const Stash&, const Stash&) = default;
  };

  std::variant<FileChanges, RefCreate, RefDelete, RefMove, RefMoves, BranchCreate, Barrier, Stash>
      value;

  // The operation that reverses this one, built from copies.
  [[nodiscard]] UndoOperation inverted() const;
  friend bool operator==(const UndoOperation&, const UndoOperation&) = default;
};

// The commit HEAD stood on when an entry was recorded; absent while HEAD was
// unborn.
struct HeadAnchor {
  std::optional<std::string> commit;
  friend bool operator==(const HeadAnchor&, const HeadAnchor&) = default;
};

struct UndoEntry {
  UndoOperation undo;
  UndoOperation redo;
  std::string undo_message;  // "Undid {label}." as a rule
  std::string redo_message;  // "Redid {label}." as a rule
  // Set by the recorders whose operations restore index entries: neither side
  // runs once HEAD moved to a commit that changed one of those paths. Entries
  // that only move references check the references themselves.
  std::optional<HeadAnchor> head = std::nullopt;
  friend bool operator==(const UndoEntry&, const UndoEntry&) = default;
};

// One repository's stacks; the last element of each list is its top.
struct UndoStacks {
  std::vector<UndoEntry> undo;
  std::vector<UndoEntry> redo;
};

}  // namespace quorvanta::undo_actions
