#pragma once
// A remote repository with a stack of branches on top of main, each
// published on origin and then rewritten locally, as after a rebase.

#include <stdexcept>
#include <string>
#include <vector>

#include "remote_actions/remote_repository.hpp"
#include "support/process.hpp"

namespace quorvanta::testing {

class StackRepository : public RemoteRepository {
 public:
  // Branches one on top of the other from main, each with one commit.
  void build_stack(const std::vector<std::string>& branches, const std::string& version) {
    std::string base = "main";
    for (const auto& branch : branches) {
      git({"checkout", "-q", "-B", branch, base});
      commit(branch + " " + version, {{branch + ".txt", version + "\n"}});
      base = branch;
    }
    git({"checkout", "-q", "main"});
  }

  // The stack published, then rewritten: every branch differs from what
  // origin has and is not contained in it.
  void publish_and_rewrite(const std::vector<std::string>& branches) {
    build_stack(branches, "v1");
    std::vector<std::string> push = {"push", "-q", "origin"};
    push.insert(push.end(), branches.begin(), branches.end());
    git(push);
    build_stack(branches, "v2");
  }

  std::string target(const std::string& revision) const {
    return trimmed(git({"rev-parse", revision}));
  }
  std::string origin_target(const std::string& branch) const {
    return trimmed(git_in(origin, {"rev-parse", "refs/heads/" + branch}));
  }

  // Runs git with `input` on its standard input, in the repository.
  void git_with_input(const std::vector<std::string>& arguments, const std::string& input) const {
    support::ProcessSpec command;
    command.program = "git";
    command.arg("-C").arg(path().string());
    for (const auto& argument : arguments) command.arg(argument);
    command.stdin_mode = support::StdinMode::Piped;
    // Room to grow at the top of the heap: without it, fast-import returns
    // memory to the system and asks for it again on every commit, which
    // makes a 50,000-commit import take minutes instead of a second.
    command.set_env("MALLOC_TOP_PAD_", "268435456");
    const auto output = support::run_process(command, {.input = input});
    if (!output || !output->status.success()) {
      throw std::runtime_error("git " + arguments.front() + " failed");
    }
  }

  // A first-parent chain of `count` empty commits on `branch`, from nothing.
  void long_history(const std::string& branch, std::size_t count) const {
    std::string stream;
    stream.reserve(count * 120);
    for (std::size_t index = 0; index < count; ++index) {
      stream += "commit refs/heads/" + branch + "\nmark :" + std::to_string(index + 1) +
                "\ncommitter Quorvanta Test <test@example.com> 1704110400 +0000\ndata 2\nc\n";
      if (index > 0) stream += "from :" + std::to_string(index) + "\n";
      stream += "\n";
    }
    git_with_input({"fast-import", "--quiet"}, stream);
  }
};

}  // namespace quorvanta::testing
