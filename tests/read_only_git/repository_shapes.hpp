#pragma once
// Repositories in the shapes the library readers must answer for exactly as
// Git does, built from one fixture: the path to read, after the shape's
// changes.

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/git_fixture.hpp"

namespace quorvanta::testing {

struct RepositoryShape {
  std::string name;
  // Changes the fixture (which has main, topic, two tags, the remote origin
  // and origin/main with origin/HEAD) and answers the path to read.
  std::function<std::filesystem::path(GitFixture&)> make;
};

inline void PrintTo(const RepositoryShape& shape, std::ostream* out) { *out << shape.name; }

// Normal, subdirectory, packed references, bare, unborn, detached and a
// linked worktree.
const std::vector<RepositoryShape>& repository_shapes();

// The fixture every shape starts from.
void populate(GitFixture& repo);

// `git -C <path> <arguments>`: its standard output, none when it failed.
std::optional<std::string> git_at(const std::filesystem::path& path,
                                  const std::vector<std::string>& arguments);

}  // namespace quorvanta::testing
