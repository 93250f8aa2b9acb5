/*
 * Makes a throwaway repository and runs git in it with identities, dates and configuration pinned.
 * The constructor saves the caller's HOME and XDG_CONFIG_HOME, redirects both and runs `git init`;
 * the destructor restores them. commit does each of its steps through git(), so a failing step
 * throws before an id is returned.
 */
#include "support/local_git_fixture.hpp"

#include <cstdlib>
#include <stdexcept>

#include "support/process.hpp"

namespace quorvanta::testing {

LocalGitFixture::LocalGitFixture(bool bare) {
  for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
    const char* value = std::getenv(name);
    // An unset variable is kept as nullopt, distinct from an empty value, so the destructor unsets
    // it again instead of leaving it empty.
    saved_environment_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  std::filesystem::create_directories(root_ / "home");
  ::setenv("HOME", (root_ / "home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root_ / "home" / ".config").c_str(), 1);
  repository_ = root_ / "repo";
  // `git -C` needs the directory to exist, even for init.
  std::filesystem::create_directories(repository_);
  std::vector<std::string> init = {"init", "-q", "-b", "main"};
  if (bare) init.emplace_back("--bare");
  git(init);
}

LocalGitFixture::~LocalGitFixture() {
  for (const auto& [name, value] : saved_environment_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

std::string LocalGitFixture::git(const std::vector<std::string>& arguments) const {
  support::ProcessSpec spec{.program = "git"};
  spec.arg("-C").arg(repository_.string());
  for (const auto& argument : arguments) spec.arg(argument);
  // Set for the child alone, so neither the user's nor the system's configuration reaches it. All
  // commits share one committer date, so sorting by date cannot tell them apart.
  spec.set_env("GIT_CONFIG_GLOBAL", (root_ / "home" / ".gitconfig").string())
      .set_env("GIT_CONFIG_NOSYSTEM", "1")
      .set_env("GIT_AUTHOR_NAME", "Ada Author")
      .set_env("GIT_AUTHOR_EMAIL", "ada@example.com")
      .set_env("GIT_AUTHOR_DATE", "1700000000 +0000")
      .set_env("GIT_COMMITTER_NAME", "Cyd Committer")
      .set_env("GIT_COMMITTER_EMAIL", "cyd@example.com")
      .set_env("GIT_COMMITTER_DATE", "1700000100 +0000");
  auto output = support::run_process(spec);
  if (!output || !output->status.success()) {
    throw std::runtime_error("git failed: " + (output ? output->stderr_bytes : output.error()));
  }
  return output->stdout_bytes;
}

std::string LocalGitFixture::commit(std::string_view message,
                                    const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [name, content] : files) {
    write_file(repository_ / name, content);
    // The `--` keeps a name that starts with a dash from being read as an option.
    git({"add", "--", name});
  }
  git({"commit", "-q", "--allow-empty", "-m", std::string(message)});
  auto id = git({"rev-parse", "HEAD"});
  while (!id.empty() && id.back() == '\n') id.pop_back();
  return id;
}

}  // namespace quorvanta::testing
