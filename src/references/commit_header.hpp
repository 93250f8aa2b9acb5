#pragma once
// The committer of a commit read from the commit's raw text, without parsing
// the commit whole: the listing needs no more of a lightweight tag's commit.
//
// The header is followed the way libgit2's commit parser follows it (a tree
// line, parent lines, one or more author lines, then the committer line) and
// each signature goes through libgit2's own signature parser, so the
// committer equals `git_commit_committer` of the same commit. A header of any
// other shape answers none, and the caller reads the commit whole instead.

#include <git2.h>

#include <memory>
#include <optional>
#include <string_view>

#include "git_library/git_library.hpp"

namespace quorvanta::references::library {

using Signature = std::unique_ptr<git_signature, git_library::Deleter<git_signature_free>>;

// `raw` is the commit object's contents.
Signature committer_from_header(std::string_view raw);

// The committer's name and "<e-mail>" as `git for-each-ref` prints
// %(committername) and %(committeremail): the name is the text before the
// first " <" of the committer line (empty without one), the e-mail runs from
// the first "<" through the next ">". None when the header has no committer
// line.
struct PersonTexts {
  std::string_view name;
  std::string_view email;
};
std::optional<PersonTexts> committer_texts_as_git_lists_them(std::string_view raw);

}  // namespace quorvanta::references::library
