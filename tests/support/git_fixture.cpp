/*
 * Builds throwaway repositories by running the real git program. Each run starts from git_command,
 * which fixes the repository, the identity and the dates, and ends in checked_output, which turns
 * a failure into an exception. commit and make_conflict are sequences of such runs, so the first
 * failing step stops them.
 */
#include "support/git_fixture.hpp"

#include <stdexcept>

#include "support/git_output.hpp"
#include "support/process.hpp"

namespace quorvanta::testing {

// root_ is declared before repository_ and so is ready when the path is built from it.
GitFixture::GitFixture() : repository_(root_ / "repo") {
  const auto home = root_ / "home";
  std::filesystem::create_directories(home);
  environment_.set("HOME", home.string()).set("XDG_CONFIG_HOME", (home / ".config").string());
  // Kept files (line counts) stay in the test's own home too.
  environment_.set("XDG_CACHE_HOME", (home / ".cache").string());
  std::filesystem::create_directories(repository_);
  // The directory must exist by now, since git is started with -C into it.
  git({"init", "-q", "-b", "main"});
}

namespace {

// Separates a git that could not be run from one that ran and failed; the second error carries
// both output streams. On success the output keeps its final line feed.
std::string checked_output(const std::expected<support::ProcessOutput, std::string>& output) {
  if (!output) throw std::runtime_error("could not run git: " + output.error());
  if (!output->status.success()) {
    throw std::runtime_error("git failed: " + output->stdout_bytes + output->stderr_bytes);
  }
  return output->stdout_bytes;
}

}  // namespace

support::ProcessSpec GitFixture::git_command(const std::vector<std::string>& arguments) const {
  support::ProcessSpec command;
  command.program = "git";
  command.arg("-C").arg(repository_.string());
  for (const auto& argument : arguments) command.arg(argument);
  const std::string date = "2024-01-01T12:00:00Z";
  command.set_env("GIT_CONFIG_GLOBAL", (root_ / "home" / ".gitconfig").string())
      .set_env("GIT_CONFIG_NOSYSTEM", "1")
      .set_env("GIT_AUTHOR_NAME", "Quorvanta Test")
      .set_env("GIT_AUTHOR_EMAIL", "test@example.com")
      .set_env("GIT_AUTHOR_DATE", date)
      .set_env("GIT_COMMITTER_NAME", "Quorvanta Test")
      .set_env("GIT_COMMITTER_EMAIL", "test@example.com")
      .set_env("GIT_COMMITTER_DATE", date);
  return command;
}

std::string GitFixture::git(const std::vector<std::string>& arguments) const {
  return checked_output(support::run_process(git_command(arguments)));
}

// The stream goes in through standard input, so the child is spawned with a pipe instead of going
// through run_process.
void GitFixture::fast_import(const std::string& stream) const {
  auto command = git_command({"fast-import", "--quiet"});
  command.stdin_mode = support::StdinMode::Piped;
  auto child = support::ChildProcess::spawn(command);
  if (!child) throw std::runtime_error("could not run git: " + child.error());
  checked_output(support::run_to_end(*child, {.input = stream}));
}

std::string GitFixture::commit(std::string_view message,
                               const std::vector<std::pair<std::string, std::string>>& files) {
  // One Git run stages every file.
  std::vector<std::string> add = {"add", "--"};
  for (const auto& [name, content] : files) {
    write_file(repository_ / name, content);
    add.push_back(name);
  }
  // With no files nothing is staged, and --allow-empty below still makes a commit.
  if (!files.empty()) git(add);
  // Git's automatic maintenance, which a commit starts as a process of its
  // own, has nothing to do in a fixture's few commits.
  git({"-c", "maintenance.auto=false", "commit", "-q", "--allow-empty", "-m", std::string(message)});
  return trimmed(git({"rev-parse", "HEAD"}));
}

// Both branches change the single line of c.txt from "base", one to "theirs" and one to "ours", so
// Git cannot merge them by itself.
void GitFixture::make_conflict() {
  commit("base", {{"c.txt", "base\n"}});
  git({"checkout", "-q", "-b", "topic"});
  commit("theirs", {{"c.txt", "theirs\n"}});
  git({"checkout", "-q", "main"});
  commit("ours", {{"c.txt", "ours\n"}});
  // git merge exits with a failure on a conflict, so the exception is the expected way out; a
  // merge that returns normally reaches the last throw.
  try {
    git({"merge", "-q", "topic"});
  } catch (const std::runtime_error&) {
    // The listing must be exactly this one name, which tells the conflict from a merge that failed
    // for another reason.
    if (git({"diff", "--name-only", "--diff-filter=U"}) == "c.txt\n") return;
    throw std::runtime_error("the merge failed without the conflict on c.txt");
  }
  throw std::runtime_error("the merge did not conflict");
}

}  // namespace quorvanta::testing
