/*
 * Builds one small Git history and offers a table of functions that rework it into different
 * layouts and return the path to read. A test calls populate on a fresh fixture first and then one
 * shape's make, because the shapes rely on the sub directory, the v1 tag and a commit behind HEAD.
 * git_at asks the git command about such a path, so its answers can be compared with another
 * reader's.
 */
#include "read_only_git/repository_shapes.hpp"

#include "support/process.hpp"

namespace quorvanta::testing {

std::optional<std::string> git_at(const std::filesystem::path& path,
                                  const std::vector<std::string>& arguments) {
  support::ProcessSpec command;
  command.program = "git";
  command.arg("-C").arg(path.string());
  for (const auto& argument : arguments) command.arg(argument);
  command.set_env("GIT_CONFIG_NOSYSTEM", "1");
  const auto output = support::run_process(command);
  // A git that could not be run and one that exited with an error both end as nullopt. A
  // successful command that printed nothing gives an empty string instead.
  if (!output || !output->status.success()) return std::nullopt;
  return output->stdout_bytes;
}

void populate(GitFixture& repo) {
  repo.commit("first", {{"a.txt", "1\n"}, {"sub/b.txt", "2\n"}});
  repo.git({"tag", "v1"});
  repo.commit("second", {{"a.txt", "1\n2\n"}});
  repo.git({"tag", "-a", "v2", "-m", "annotated"});
  repo.git({"branch", "topic", "HEAD~1"});
  repo.git({"update-ref", "refs/remotes/origin/main", "HEAD"});
  repo.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/main"});
  repo.git({"update-ref", "refs/notes/commits", "HEAD"});  // outside the three namespaces
  repo.git({"remote", "add", "origin", "https://example.com/r.git"});
}

const std::vector<RepositoryShape>& repository_shapes() {
  static const std::vector<RepositoryShape> shapes = {
      {"Normal", [](GitFixture& repo) { return repo.path(); }},
      {"Subdirectory", [](GitFixture& repo) { return repo.path() / "sub"; }},
      {"PackedReferences",
       [](GitFixture& repo) {
         // Packing first and adding a branch afterwards leaves one reference loose beside the
         // packed ones, so a reader has to combine both stores.
         repo.git({"pack-refs", "--all"});
         repo.git({"update-ref", "refs/heads/loose", "HEAD"});
         return repo.path();
       }},
      {"Bare",
       [](GitFixture& repo) {
         const auto bare = repo.root() / "bare.git";
         repo.git({"clone", "-q", "--bare", repo.path().string(), bare.string()});
         return bare;
       }},
      {"Unborn",
       [](GitFixture& repo) {
         // HEAD now names a branch without a commit, while the other references stay.
         repo.git({"checkout", "-q", "--orphan", "fresh"});
         return repo.path();
       }},
      {"Detached",
       [](GitFixture& repo) {
         repo.git({"checkout", "-q", "--detach", "HEAD~1"});
         return repo.path();
       }},
      {"LinkedWorktree",
       [](GitFixture& repo) {
         const auto linked = repo.root() / "linked";
         repo.git({"worktree", "add", "-q", "-b", "side", linked.string(), "v1"});
         return linked;
       }},
  };
  return shapes;
}

}  // namespace quorvanta::testing
