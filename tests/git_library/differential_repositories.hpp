#pragma once
// The repositories every libgit2 reader is compared on against the command
// line: one builder per repository shape, each starting from an empty
// fixture and answering the path to read. The flags say which readers the
// library is expected to serve there itself, so that an always-refusing
// reader cannot pass the comparison.

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/git_fixture.hpp"

namespace quorvanta::testing {

struct DifferentialRepository {
  std::string name;
  std::function<std::filesystem::path(GitFixture&)> build;
  bool library_lists_references;
  bool library_reads_status;
  bool library_reads_some_changes;  // at least one commit's changed files
  bool library_reads_history;       // the slices and the line counts of non-merges
};

inline void PrintTo(const DifferentialRepository& repository, std::ostream* out) {
  *out << repository.name;
}

const std::vector<DifferentialRepository>& differential_repositories();

// A copy of one of libgit2's own test repositories (Debian's
// libgit2-fixtures) below the fixture's temporary directory, with the
// renamed ".gitted", "gitattributes" and "gitignore" entries put back.
std::filesystem::path libgit2_fixture_copy(GitFixture& repo, const std::string& name);

}  // namespace quorvanta::testing
