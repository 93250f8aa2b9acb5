#pragma once
// The reference listing read in this process through libgit2.
//
// The reader writes what it finds for local branches and tags as the same
// record text `git for-each-ref` prints and hands it to the listing's own
// parsers, so sorting, tag metadata and remote tags are shared with the
// command line. Wherever its answer could differ from Git's (shallow or
// grafted history, another object format, replacement references, short
// names Git would abbreviate differently, nested tags, record separators
// inside values) it declines with a reason and the command line answers.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <git2.h>

#include "references/reference_records.hpp"
#include "references/repository_reference.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::references::library {

// The sorted list, or a decline (a Git failure whose text is the reason).
std::expected<std::vector<RepositoryReference>, RepositoryError> collect(
    const std::filesystem::path& repository);

// The local branches of command-line records with their ahead and behind
// counts taken in this process, in one pass over the parents, as the
// library listing counts them; declines where the library listing would
// (shallow, grafted or replaced history, another object format, a Git
// override or a count it cannot take).
std::expected<std::vector<RepositoryReference>, RepositoryError> branches_counted_in_process(
    const std::filesystem::path& repository, std::string_view local_branch_records,
    const std::vector<RepositoryReference>& remote_branches);

// One record: the fields joined by U+001F and ended like Git's records;
// declines when a field holds a line feed, a carriage return or U+001F.
std::expected<std::string, RepositoryError> record(const std::vector<std::string>& fields);

// "<seconds>", name, "<" e-mail ">" of a signature; declines on text that is
// not UTF-8.
std::expected<std::vector<std::string>, RepositoryError> signature(const git_signature* signature);

enum class CommitPerson { Author, Committer };
// The signature texts of a commit object; three empty texts for any other object.
std::expected<std::vector<std::string>, RepositoryError> commit_signature(const git_object* object,
                                                                          CommitPerson person);

// The name without "refs/heads/", "refs/tags/" or "refs/remotes/"; declines
// for any other namespace.
std::expected<std::string, RepositoryError> short_name(std::string_view full_name);

RepositoryError error(std::string reason);
RepositoryError error(int library_code);

}  // namespace quorvanta::references::library
