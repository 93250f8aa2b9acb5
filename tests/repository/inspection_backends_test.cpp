// The repository inspection answers the same through libgit2 as through the
// command line, and falls back to the command line where the library would
// answer differently.

#include <gtest/gtest.h>

#include "app_diagnostics/app_diagnostics.hpp"
#include "read_only_git/repository_shapes.hpp"
#include "repository/inspection.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"
#include "support/process_scopes.hpp"

namespace quorvanta::repository {
namespace {

using quorvanta::testing::GitFixture;
using quorvanta::testing::RepositoryShape;
using quorvanta::testing::ScopedEnvironment;

std::string opened(const std::filesystem::path& path) {
  auto summary = open_repository(path);
  if (!summary) return "error: " + summary.error().message();
  auto written = write_json(*summary);
  return written ? written->dump() : "error: " + written.error();
}

// Where the library would answer differently; each falls back.
const std::vector<RepositoryShape> kFallbackShapes = {
    {"DanglingOriginHead",
     [](GitFixture& repo) {
       repo.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/gone"});
       return repo.path();
     }},
    {"GitDirectoryOpenedDirectly", [](GitFixture& repo) { return repo.path() / ".git"; }},
    {"BranchNamedLikeATag",
     [](GitFixture& repo) {
       repo.git({"tag", "main"});
       return repo.path();
     }},
};

struct BackendCase {
  RepositoryShape shape;
  std::string backend;  // the one that serves the inspection
};

void PrintTo(const BackendCase& c, std::ostream* out) { *out << c.shape.name; }

std::vector<BackendCase> backend_cases() {
  std::vector<BackendCase> cases;
  for (const auto& shape : quorvanta::testing::repository_shapes()) {
    cases.push_back({shape, "libgit2"});
  }
  for (const auto& shape : kFallbackShapes) cases.push_back({shape, "cli_fallback"});
  return cases;
}

class InspectionBackends : public ::testing::TestWithParam<BackendCase> {};

TEST_P(InspectionBackends, AnswerAlike) {
  ScopedEnvironment environment;
  environment.unset_git_variables().unset("QUORVANTA_GIT");
  quorvanta::testing::TempDirectory config;
  const quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches;
  app_diagnostics::initialize(config.path(), std::vector<std::string>{"quorvanta", "-v"});
  GitFixture repo;
  quorvanta::testing::populate(repo);
  const auto path = GetParam().shape.make(repo);

  environment.set("QUORVANTA_READ_BACKEND", "cli");
  const auto by_command_line = opened(path);
  environment.unset("QUORVANTA_READ_BACKEND");
  const auto by_library = opened(path);

  EXPECT_EQ(by_library, by_command_line);
  const auto log = quorvanta::testing::read_file(*app_diagnostics::log_file_path());
  EXPECT_NE(log.find(" read_backend backend=" + GetParam().backend + " elapsed_ms="),
            std::string::npos)
      << log;
}

INSTANTIATE_TEST_SUITE_P(Shapes, InspectionBackends, ::testing::ValuesIn(backend_cases()),
                         [](const auto& info) { return info.param.shape.name; });

}  // namespace
}  // namespace quorvanta::repository
